// Filling script arrays under string keys.
#pragma once

#include <string>

#include "framework/zppvalue.h"

// Stores `value` under `key` of the array `array`, taking over its one
// reference (released when the table refuses it).
void putKey(ZppValue &array, const char *key, ZppValue value);
void putKey(ZppValue &array, const char *key, const std::string &text);
void putKey(ZppValue &array, const char *key, long n);
