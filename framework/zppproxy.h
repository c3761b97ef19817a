// The host's overloaded-object handlers of every registered class, routed to
// the bound native object's operations.
#pragma once

#include "host/engine.h"

void proxyCall(INTERNAL_FUNCTION_PARAMETERS, zend_property_reference *property_reference);
zval proxyGetProperty(zend_property_reference *property_reference);
int proxySetProperty(zend_property_reference *property_reference, zval *value);
void proxySleep(INTERNAL_FUNCTION_PARAMETERS);
void proxyWakeup(INTERNAL_FUNCTION_PARAMETERS);

// The method table entries every registered class has, then the end mark:
//   static zend_function_entry methods[] = {ZPP_SERIALIZE_METHODS};
#define ZPP_SERIALIZE_METHODS                                                                      \
    {"__sleep", proxySleep, nullptr}, {"__wakeup", proxyWakeup, nullptr},                          \
    {                                                                                              \
        nullptr, nullptr, nullptr                                                                  \
    }
