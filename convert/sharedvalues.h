// Values shared inside one received graph of value types: each is converted
// once, and every further place that names it holds the same script value,
// so that a graph of a few hundred bytes that names one value along many
// paths stays as small as it came.
#pragma once

#include "orb/corba.h"

#include "framework/zppvalue.h"

// While one lives on a thread, the outermost of them holding the rest,
// converted values are remembered by the value they came from. The
// outermost one finishes the conversion's result before it is used.
class SharedValueScope {
public:
    SharedValueScope();
    ~SharedValueScope();
    SharedValueScope(const SharedValueScope &) = delete;
    SharedValueScope &operator=(const SharedValueScope &) = delete;

    // Puts every value met again into the places that met it (outermost
    // scope only; nothing to do when no value was met twice).
    void finish(BorrowedZval result);

private:
    bool outermost_;
};

// Whether `value` was converted before in this scope: then `target` (null)
// stands for it until the scope finishes.
bool metBefore(CORBA::ValueBase *value, BorrowedZval target);
// `converted` is what `value` became.
void remember(CORBA::ValueBase *value, BorrowedZval converted);
// The conversion reads the state of `value`, which the outermost scope
// empties when it ends: values that name each other in a cycle are freed
// with the data that brought them, whether the conversion finished or not.
void reading(CORBA::ValueBase *value);
