/*
 * Sends one operation through omniORB and holds its arguments, result and user exception. The
 * constructor fixes the types, the caller fills in the arguments, and invoke() hands over the
 * descriptor, through which omniORB calls back to write the request and read the reply into the
 * same Call. A long may wait as a plain number beside its Any until argument() or result() moves
 * it in.
 */
#include "orb/call.h"
#include "orb/exceptions.h"

#include <omniORB4/callDescriptor.h>

#include <cstring>

#include "orb/dii.h"
#include "orb/valuebox.h"
#include "orb/waiting.h"

namespace tessarin::orb {

class Call::Descriptor : public omniCallDescriptor {
public:
    Descriptor(Call &call, const char *operation, bool oneway)
        // No local call function: a collocated servant (the module's DSI
        // servants among them) is called through marshalled data, as DII
        // calls it.
        : omniCallDescriptor(nullptr, operation, std::strlen(operation) + 1, oneway, nullptr, 0,
                             false),
          call_(call)
    {
    }

    void marshalArguments(cdrStream &stream) override
    {
        const CORBA::ParDescriptionSeq &params = call_.parameters_;
        for (CORBA::ULong i = 0; i < params.length(); ++i) {
            if (params[i].mode == CORBA::PARAM_OUT)
                continue;
            Argument &a = call_.arguments_[i];
            // A number left by setLong() goes out without its Any; otherwise argument(i) first
            // gives an untouched Any its type, which marshalling needs.
            if (a.hasLong)
                a.value >>= stream;
            else
                call_.argument(i).NP_marshalDataOnly(stream);
        }
    }

    void unmarshalReturnedValues(cdrStream &stream) override
    {
        // A reply holds the result first, then the inout and out values in parameter order; any
        // other order would misread the bytes.
        if (call_.resultIsLong_) {
            call_.longResult_ <<= stream;
            call_.resultTyped_ = false; // result() reads it afresh
        } else
            call_.result().NP_unmarshalDataOnly(stream);
        const CORBA::ParDescriptionSeq &params = call_.parameters_;
        for (CORBA::ULong i = 0; i < params.length(); ++i)
            if (params[i].mode != CORBA::PARAM_IN)
                call_.argument(i).NP_unmarshalDataOnly(stream);
    }

    void userException(cdrStream &stream, omni::IOP_C *, const char *repositoryId) override
    {
        const CORBA::ExcDescriptionSeq &declared = call_.exceptions_;
        for (CORBA::ULong i = 0; i < declared.length(); ++i) {
            CORBA::TypeCode_ptr type = declared[i].type.in();
            if (CORBA::is_nil(type) || std::strcmp(type->id(), repositoryId) != 0)
                continue;
            // The declared TypeCode tells how to decode the members. The Any is stored only once
            // decoded, so a throw leaves userException_ as it was.
            auto value = std::make_unique<CORBA::Any>(type, nullptr);
            value->NP_unmarshalDataOnly(stream);
            call_.userException_ = std::move(value);
            return;
        }
        // What DII answers for an exception the operation does not declare.
        raise(Fault::UndeclaredUserException, CORBA::COMPLETED_MAYBE);
    }

private:
    // Only bound, not read, during construction: Call passes *this while it is itself still being
    // constructed.
    Call &call_;
};

Call::Call(const char *operation, bool oneway, const CORBA::ParDescriptionSeq &parameters,
           CORBA::TypeCode_ptr result, const CORBA::ExcDescriptionSeq &exceptions)
    : parameters_(parameters), exceptions_(exceptions), arguments_(parameters.length()),
      // Typed even when void: a reply is misread into an untyped value.
      resultType_(CORBA::is_nil(result) ? CORBA::_tc_void : result),
      descriptor_(std::make_unique<Descriptor>(*this, operation, oneway))
{
    for (CORBA::ULong i = 0; i < parameters.length(); ++i) {
        arguments_[i].isLong = parameters[i].mode == CORBA::PARAM_IN &&
                               !CORBA::is_nil(parameters[i].type) &&
                               parameters[i].type->kind() == CORBA::tk_long;
        learnValueTypesIn(parameters[i].type.in());
    }
    resultIsLong_ = resultType_->kind() == CORBA::tk_long;
    learnValueTypesIn(resultType_);
    for (CORBA::ULong i = 0; i < exceptions.length(); ++i)
        learnValueTypesIn(exceptions[i].type.in());
}

CORBA::Any &Call::argument(CORBA::ULong i)
{
    Argument &a = arguments_[i];
    if (!a.typed) {
        a.any.replace(parameters_[i].type.in(), nullptr);
        a.typed = true;
    }
    // The flag drops because the caller may change the Any through the returned reference, and
    // marshalling must then not send the old number.
    if (a.hasLong) {
        a.any <<= a.value;
        a.hasLong = false;
    }
    return a.any;
}

// Overrides what the Any holds until argument(i) is called. Parameter i must travel as a long:
// marshalArguments() writes the number without checking the type.
void Call::setLong(CORBA::ULong i, CORBA::Long value)
{
    arguments_[i].value = value;
    arguments_[i].hasLong = true;
}

CORBA::Any &Call::result()
{
    if (!resultTyped_) {
        result_.replace(resultType_, nullptr);
        if (resultIsLong_)
            result_ <<= longResult_;
        resultTyped_ = true;
    }
    return result_;
}

// Defaulted here because unique_ptr needs the complete Descriptor, which the header only declares.
Call::~Call() = default;

void Call::invoke(CORBA::Object_ptr target)
{
    if (isLocalObject(target))
        raise(Fault::LocalTarget, CORBA::COMPLETED_NO);
    WaitingCall waiting;
    if (contexts_) {
        // Set here, on the thread that sends (a serving thread's call runs
        // on a helper).
        OutgoingContexts carried(*contexts_);
        // `carried` has to live through this call; its destructor restores the thread's earlier
        // contexts, even after an exception.
        target->_PR_getobj()->_invoke(*descriptor_);
        return;
    }
    target->_PR_getobj()->_invoke(*descriptor_);
}

} // namespace tessarin::orb
