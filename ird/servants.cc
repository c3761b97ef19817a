/*
 * Serves the definitions of a CORBA interface repository as objects, with a servant class for each
 * kind, built up from templates that answer what several kinds share. DefinitionActivator makes a
 * servant when a request names an inactive object id; makeServant picks its class and wraps it in
 * Bound. For each dispatched request Bound takes one snapshot of the contents and finds the
 * definition in it, and the methods underneath read both through call(). A pinned service has this
 * done once, in the constructor. RepositoryServant has no definition of its own, so its methods
 * take a snapshot themselves and search from the root.
 */
#include "ird/servants.h"

#include "ird/describe.h"
#include "ird/typecodes.h"
#include "orb/faults.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace tessarin::ird {

namespace {

// A reply that points into a list the contents own instead of copying its
// names, TypeCodes and references. omniORB marshals the reply and frees the
// sequence inside the upcall, while the request still holds the contents.
template <class Seq> Seq *borrowed(const Seq &list)
{
    // The sequence constructor wants a mutable buffer, so the const of the list is cast away;
    // nothing may write through the result, as the elements still belong to the contents.
    auto *buffer = const_cast<
        typename std::remove_const_t<std::remove_pointer_t<decltype(list.get_buffer())>> *>(
        list.get_buffer());
    // The arguments are maximum, length, buffer and release. With release false, destroying the
    // reply leaves the elements alone; true would free storage the contents still use.
    return new Seq(list.length(), list.length(), buffer, false);
}

// def_kind for every definition object.
template <class Base> class IRObjectImpl : public Base {
public:
    explicit IRObjectImpl(Service &service) : service_(service) {}
    CORBA::DefinitionKind def_kind() override { return definitionKind(def().kind); }

protected:
    // Held by reference, so the service must outlive its servants.
    Service &service_;
    // The request's contents and definition: the servant's own when it is
    // pinned to them, else what its _dispatch bound for this upcall.
    virtual const Call &call() const { return currentCall(); }
    // Reads through the binding of the moment, so it works inside a dispatched upcall or on a
    // pinned servant. The reference must not be kept beyond the upcall, because the snapshot
    // behind it may go away with a reload.
    const Definition &def() const { return *call().def; }
    const Contents &loaded() const { return *call().contents; }
    // The caller of a CORBA operation releases what it gets. Without _duplicate that release would
    // take away the reference the contents hold.
    CORBA::TypeCode_ptr typeOf(int index) const
    {
        return CORBA::TypeCode::_duplicate(loaded().at(index).typecode);
    }
    // Makes a reference to another definition. The index is looked up in the snapshot it came
    // from, since another load may number its definitions differently.
    template <class T> typename T::_ptr_type ref(int index) const
    {
        return service_.typed<T>(loaded(), index);
    }
};

// Answers the Contained part from the bound definition. Strings go out through string_dup because
// the caller frees them, while the definition keeps its own.
template <class Base> class ContainedImpl : public IRObjectImpl<Base> {
public:
    using IRObjectImpl<Base>::IRObjectImpl;
    char *id() override { return CORBA::string_dup(this->def().id.c_str()); }
    char *name() override { return CORBA::string_dup(this->def().name.c_str()); }
    char *version() override { return CORBA::string_dup(this->def().version.c_str()); }
    char *absolute_name() override { return CORBA::string_dup(this->def().absoluteName.c_str()); }
    CORBA::Container_ptr defined_in() override
    {
        // A top-level definition has no container index to make a reference from; its container is
        // the repository itself.
        if (this->def().container == kNone)
            return CORBA::Repository::_duplicate(this->service_.repository());
        return this->template ref<CORBA::Container>(this->def().container);
    }
    CORBA::Repository_ptr containing_repository() override
    {
        return CORBA::Repository::_duplicate(this->service_.repository());
    }
    CORBA::Contained::Description *describe() override
    {
        // The ird:: is needed: inside the class the plain name finds the member describe and hides
        // the free function. The same holds for lookup in the container classes.
        return ird::describe(this->service_, this->loaded(), this->def());
    }
};

// Offers the same four searches as RepositoryServant, but starts at the definition's own index
// where the repository starts at kNone.
template <class Base> class ContainerImpl : public ContainedImpl<Base> {
public:
    using ContainedImpl<Base>::ContainedImpl;
    CORBA::Contained_ptr lookup(const char *searchName) override
    {
        return ird::lookup(this->service_, this->loaded(), this->def().index, searchName);
    }
    CORBA::ContainedSeq *contents(CORBA::DefinitionKind limit, CORBA::Boolean exclude) override
    {
        return contentsOf(this->service_, this->loaded(), this->def().index, limit, exclude);
    }
    CORBA::ContainedSeq *lookup_name(const char *searchName, CORBA::Long levels,
                                     CORBA::DefinitionKind limit, CORBA::Boolean exclude) override
    {
        return lookupName(this->service_, this->loaded(), this->def().index, searchName, levels,
                          limit, exclude);
    }
    CORBA::Container::DescriptionSeq *
    describe_contents(CORBA::DefinitionKind limit, CORBA::Boolean exclude, CORBA::Long max) override
    {
        return describeContents(this->service_, this->loaded(), this->def().index, limit, exclude,
                                max);
    }
};

// IDLType::type for every type definition.
template <class Base> class Typed : public Base {
public:
    using Base::Base;
    // Returns the TypeCode of the definition itself. The type() of an attribute or a constant
    // differs: it follows def().type to the type that was declared for it.
    CORBA::TypeCode_ptr type() override
    {
        return CORBA::TypeCode::_duplicate(this->def().typecode);
    }
};

template <class Base> class InterfaceImpl : public Typed<ContainerImpl<Base>> {
public:
    using Typed<ContainerImpl<Base>>::Typed;
    CORBA::InterfaceDefSeq *base_interfaces() override
    {
        // The _var frees the half-filled sequence if making a reference throws; _retn gives up
        // ownership once it is complete. An element assigned from a _ptr adopts that reference, so
        // ref() results need no duplicate and no release here.
        CORBA::InterfaceDefSeq_var seq = new CORBA::InterfaceDefSeq;
        seq->length(static_cast<CORBA::ULong>(this->def().bases.size()));
        for (CORBA::ULong i = 0; i < seq->length(); ++i)
            seq[i] = this->template ref<CORBA::InterfaceDef>(this->def().bases[i]);
        return seq._retn();
    }
    CORBA::Boolean is_a(const char *id) override
    {
        return ird::isA(this->loaded(), this->def(), id);
    }
    CORBA::InterfaceDef::FullInterfaceDescription *describe_interface() override
    {
        return describeInterface(this->service_, this->loaded(), this->def());
    }
};

class ModuleServant : public ContainerImpl<noimpl::ModuleDef> {
public:
    using ContainerImpl::ContainerImpl;
};

// Reads an operation from the general fields of a definition: type is the result, names are the
// contexts, and raises holds the indexes of the exceptions.
class OperationServant : public ContainedImpl<noimpl::OperationDef> {
public:
    using ContainedImpl::ContainedImpl;
    CORBA::TypeCode_ptr result() override { return this->typeOf(this->def().type); }
    CORBA::IDLType_ptr result_def() override
    {
        return this->template ref<CORBA::IDLType>(this->def().type);
    }
    CORBA::ParDescriptionSeq *params() override
    {
        return borrowed(parameters(service_, this->loaded(), this->def()));
    }
    CORBA::OperationMode mode() override { return this->def().operationMode(); }
    CORBA::ContextIdSeq *contexts() override
    {
        // Each name is copied on assignment because c_str() yields a const char *. A plain char *
        // would be adopted by the element and freed with it, which must not happen to a string the
        // definition owns. The enum members below rely on this too.
        CORBA::ContextIdSeq_var seq = new CORBA::ContextIdSeq;
        seq->length(static_cast<CORBA::ULong>(this->def().names.size()));
        for (CORBA::ULong i = 0; i < seq->length(); ++i)
            seq[i] = this->def().names[i].c_str();
        return seq._retn();
    }
    CORBA::ExceptionDefSeq *exceptions() override
    {
        CORBA::ExceptionDefSeq_var seq = new CORBA::ExceptionDefSeq;
        seq->length(static_cast<CORBA::ULong>(this->def().raises.size()));
        for (CORBA::ULong i = 0; i < seq->length(); ++i)
            seq[i] = this->template ref<CORBA::ExceptionDef>(this->def().raises[i]);
        return seq._retn();
    }
};

class AttributeServant : public ContainedImpl<noimpl::AttributeDef> {
public:
    using ContainedImpl::ContainedImpl;
    CORBA::TypeCode_ptr type() override { return this->typeOf(this->def().type); }
    CORBA::IDLType_ptr type_def() override
    {
        return this->template ref<CORBA::IDLType>(this->def().type);
    }
    CORBA::AttributeMode mode() override { return this->def().attributeMode(); }
};

class StructServant : public Typed<ContainerImpl<noimpl::StructDef>> {
public:
    using Typed::Typed;
    CORBA::StructMemberSeq *members() override
    {
        return borrowed(structMembers(service_, this->loaded(), this->def()));
    }
};

class ExceptionServant : public Typed<ContainerImpl<noimpl::ExceptionDef>> {
public:
    using Typed::Typed;
    CORBA::StructMemberSeq *members() override
    {
        // Exceptions store their members as structs do, so the same helper serves both.
        return borrowed(structMembers(service_, this->loaded(), this->def()));
    }
};

class UnionServant : public Typed<ContainerImpl<noimpl::UnionDef>> {
public:
    using Typed::Typed;
    // For a union, def().type is the discriminator; the types of the branches come with the member
    // list.
    CORBA::TypeCode_ptr discriminator_type() override { return this->typeOf(this->def().type); }
    CORBA::IDLType_ptr discriminator_type_def() override
    {
        return this->template ref<CORBA::IDLType>(this->def().type);
    }
    CORBA::UnionMemberSeq *members() override
    {
        return borrowed(unionMembers(service_, this->loaded(), this->def()));
    }
};

class EnumServant : public Typed<ContainedImpl<noimpl::EnumDef>> {
public:
    using Typed::Typed;
    CORBA::EnumMemberSeq *members() override
    {
        CORBA::EnumMemberSeq_var seq = new CORBA::EnumMemberSeq;
        seq->length(static_cast<CORBA::ULong>(this->def().names.size()));
        for (CORBA::ULong i = 0; i < seq->length(); ++i)
            seq[i] = this->def().names[i].c_str();
        return seq._retn();
    }
};

class AliasServant : public Typed<ContainedImpl<noimpl::AliasDef>> {
public:
    using Typed::Typed;
    CORBA::IDLType_ptr original_type_def() override
    {
        // This is the direct target, not the end of the chain: for an alias of an alias the client
        // gets the inner alias and can follow it further.
        return this->template ref<CORBA::IDLType>(this->def().type);
    }
};

class NativeServant : public Typed<ContainedImpl<noimpl::NativeDef>> {
public:
    using Typed::Typed;
};

class ValueBoxServant : public Typed<ContainedImpl<noimpl::ValueBoxDef>> {
public:
    using Typed::Typed;
    CORBA::IDLType_ptr original_type_def() override
    {
        return this->template ref<CORBA::IDLType>(this->def().type);
    }
};

class ConstantServant : public ContainedImpl<noimpl::ConstantDef> {
public:
    using ContainedImpl::ContainedImpl;
    CORBA::TypeCode_ptr type() override { return this->typeOf(this->def().type); }
    CORBA::IDLType_ptr type_def() override
    {
        return this->template ref<CORBA::IDLType>(this->def().type);
    }
    CORBA::Any *value() override
    {
        // inout() lets constantValue fill the Any while the _var still owns it, so an exception on
        // the way frees it. The TypeCode passed along is that of the constant's declared type.
        CORBA::Any_var any = new CORBA::Any;
        constantValue(any.inout(), this->def(), this->loaded().at(this->def().type).typecode);
        return any._retn();
    }
};

class InterfaceServant : public InterfaceImpl<noimpl::InterfaceDef> {
public:
    using InterfaceImpl::InterfaceImpl;
};

class AbstractInterfaceServant : public InterfaceImpl<noimpl::AbstractInterfaceDef> {
public:
    using InterfaceImpl::InterfaceImpl;
};

// A value definition keeps its concrete and abstract bases in one list, bases, which base_value
// and abstract_base_values split between them with concreteBase.
class ValueServant : public Typed<ContainerImpl<noimpl::ValueDef>> {
public:
    using Typed::Typed;
    CORBA::InterfaceDefSeq *supported_interfaces() override
    {
        CORBA::InterfaceDefSeq_var seq = new CORBA::InterfaceDefSeq;
        seq->length(static_cast<CORBA::ULong>(this->def().supports.size()));
        for (CORBA::ULong i = 0; i < seq->length(); ++i)
            seq[i] = this->template ref<CORBA::InterfaceDef>(this->def().supports[i]);
        return seq._retn();
    }
    CORBA::InitializerSeq *initializers() override { return new CORBA::InitializerSeq; }
    CORBA::ValueDef_ptr base_value() override
    {
        int base = concreteBase();
        // Nil is the regular answer for a value that inherits nothing or whose first base is
        // abstract.
        return base == kNone ? CORBA::ValueDef::_nil() : this->template ref<CORBA::ValueDef>(base);
    }
    CORBA::ValueDefSeq *abstract_base_values() override
    {
        CORBA::ValueDefSeq_var seq = new CORBA::ValueDefSeq;
        // Keeps the order of the list and leaves out the concrete base. With A concrete and B and
        // C abstract, the list A, B, C gives B, C. With B and C alone concreteBase is kNone, which
        // matches no entry, so both are returned.
        for (int b : this->def().bases) {
            if (b == concreteBase())
                continue;
            seq->length(seq->length() + 1);
            seq[seq->length() - 1] = this->template ref<CORBA::ValueDef>(b);
        }
        return seq._retn();
    }
    CORBA::Boolean is_abstract() override { return this->def().flag; }
    CORBA::Boolean is_custom() override { return this->def().custom; }
    CORBA::Boolean is_truncatable() override { return this->def().truncatable; }
    CORBA::Boolean is_a(const char *id) override
    {
        return ird::isA(this->loaded(), this->def(), id);
    }

private:
    // the first inherited value, when it is not abstract
    int concreteBase() const
    {
        // Looking at the front is enough, because IDL allows one concrete base at most and wants
        // it first. On a value the flag means abstract, as is_abstract shows; the empty test has
        // to come before front().
        const auto &bases = this->def().bases;
        if (bases.empty() || this->loaded().at(bases.front()).flag)
            return kNone;
        return bases.front();
    }
};

// This servant and the string, sequence, array and fixed ones below stand for types without a name
// or a scope. They build on IRObjectImpl directly and so have no id, name or container operations.
class PrimitiveServant : public Typed<IRObjectImpl<noimpl::PrimitiveDef>> {
public:
    using Typed::Typed;
    CORBA::PrimitiveKind kind() override { return this->def().primitive; }
};

class StringServant : public Typed<IRObjectImpl<noimpl::StringDef>> {
public:
    using Typed::Typed;
    CORBA::ULong bound() override { return this->def().bound; }
};

class WstringServant : public Typed<IRObjectImpl<noimpl::WstringDef>> {
public:
    using Typed::Typed;
    CORBA::ULong bound() override { return this->def().bound; }
};

class SequenceServant : public Typed<IRObjectImpl<noimpl::SequenceDef>> {
public:
    using Typed::Typed;
    CORBA::ULong bound() override { return this->def().bound; }
    CORBA::TypeCode_ptr element_type() override { return this->typeOf(this->def().type); }
    CORBA::IDLType_ptr element_type_def() override
    {
        return this->template ref<CORBA::IDLType>(this->def().type);
    }
};

class ArrayServant : public Typed<IRObjectImpl<noimpl::ArrayDef>> {
public:
    using Typed::Typed;
    // For an array, bound is the number of elements in this one dimension; a further dimension is
    // an element type that is itself an array.
    CORBA::ULong length() override { return this->def().bound; }
    CORBA::TypeCode_ptr element_type() override { return this->typeOf(this->def().type); }
    CORBA::IDLType_ptr element_type_def() override
    {
        return this->template ref<CORBA::IDLType>(this->def().type);
    }
};

class FixedServant : public Typed<IRObjectImpl<noimpl::FixedDef>> {
public:
    using Typed::Typed;
    // A fixed type keeps its digits in bound: fixed<5,2> has bound 5 and scale 2. The casts narrow
    // both to the widths the IDL attributes have.
    CORBA::UShort digits() override { return static_cast<CORBA::UShort>(this->def().bound); }
    CORBA::Short scale() override { return static_cast<CORBA::Short>(this->def().scale); }
};

// Sets currentCall() for one upcall and restores what was there.
class CallScope {
public:
    // exchange installs the new binding and hands back the old one in a single step, so an upcall
    // that starts inside another leaves the outer binding intact when it ends.
    explicit CallScope(Call call) : saved_(std::exchange(currentCall(), std::move(call))) {}
    // Runs on exceptions too, so a failing request cannot leave its binding behind for the next.
    ~CallScope() { currentCall() = std::move(saved_); }
    // A copy would restore the saved binding a second time, hence no copying.
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    Call saved_;
};

// What ties a servant to its definition: the object id, and the index the
// id had in the last load a request saw, so that a request looks the id up
// only once per load.
class Binding {
public:
    Binding(Service &service, std::string oid, const char *repoId)
        : service_(service), oid_(std::move(oid)), repoId_(repoId)
    {
    }

    // One snapshot of the contents for the whole request, so that a reload
    // meanwhile cannot mix two loads. A definition gone with a reload no
    // longer exists; one whose kind changed has a servant of another
    // interface now, which the client reaches when it tries again.
    Call bind()
    {
        // The snapshot is taken first and the definition is then looked up in that same snapshot.
        // def points into it, so the two must travel together in one Call.
        Call call{service_.contents(), nullptr};
        call.def = find(*call.contents);
        if (!call.def) {
            // Deactivating has to come before the raise, which leaves the function. Afterwards the
            // id is no longer tied to this servant, and a later request for it goes through the
            // activator again.
            service_.deactivate(oid_);
            tessarin::orb::raise(tessarin::orb::Fault::NoSuchObject, CORBA::COMPLETED_NO);
        }
        // This compares pointers and not text, so it relies on interfaceRepoId giving the same
        // pointer for the same kind. It catches an id that named a struct in one load and names a
        // union in the next, which this servant's class could not answer for.
        if (interfaceRepoId(call.def->kind) != repoId_) {
            service_.deactivate(oid_);
            tessarin::orb::raise(tessarin::orb::Fault::KindChanged, CORBA::COMPLETED_NO);
        }
        return call;
    }

private:
    const Definition *find(const Contents &contents)
    {
        // Generation and index share one word so that a single atomic read gets a matching pair;
        // two separate fields could mix the generation of one load with the index of another.
        // Relaxed order is enough, as the word says nothing about other memory.
        std::uint64_t seen = seen_.load(std::memory_order_relaxed);
        // Generation 3 and index 17 are stored as 12884901905. Shifting right by 32 gives back 3,
        // and the mask gives 17. Another generation means the index may point at a different
        // definition, so it is not used.
        if (seen >> 32 == contents.generation())
            return &contents.at(static_cast<int>(seen & 0xffffffffu));
        // Here the id is looked up in full. A miss is not remembered, so the cached word changes
        // only when a definition was found. Requests racing here may each do the lookup; the last
        // store wins, and the generation check above covers a stale one.
        const Definition *def = Service::resolve(contents, oid_);
        if (def)
            seen_.store(std::uint64_t(contents.generation()) << 32 |
                            static_cast<std::uint32_t>(def->index),
                        std::memory_order_relaxed);
        return def;
    }

    Service &service_;
    const std::string oid_;
    // Stored as the bare pointer, without a copy of the text, because bind() compares its address.
    const char *const repoId_;
    std::atomic<std::uint64_t> seen_{0}; // generation << 32 | index; no load is 0
};

// The servant of one definition: every request, the standard operations
// (_is_a, _non_existent, ...) among them, runs bound to it.
template <class Base> class Bound final : public Base {
public:
    Bound(Service &service, std::string oid, const char *repoId)
        : Base(service), binding_(service, std::move(oid), repoId)
    {
        // Contents that are pinned do not change, so one binding lasts for the servant's life.
        // bind() may raise, and then no servant comes into being.
        if (service.pinned())
            pinned_ = binding_.bind();
    }

    CORBA::Boolean _dispatch(omniCallHandle &handle) override
    {
        // The generated dispatcher returns false for an operation its interface does not have;
        // omniServant then gets its turn and answers the standard ones.
        if (pinned_.def)
            return Base::_dispatch(handle) || this->omniServant::_dispatch(handle);
        // The scope has to span both dispatchers, reply included, because a borrowed sequence
        // points into the contents it keeps alive. If bind() raises, no method of the servant has
        // run, which fits COMPLETED_NO.
        CallScope scope(binding_.bind());
        return Base::_dispatch(handle) || this->omniServant::_dispatch(handle);
    }

private:
    // Collocated calls reach the servant's methods without _dispatch: a
    // servant of contents that never change keeps its binding.
    const Call &call() const override { return pinned_.def ? pinned_ : currentCall(); }

    Binding binding_;
    // Its def stays null unless the service is pinned; _dispatch and call() test exactly that to
    // choose the binding.
    Call pinned_;
};

// The new servant starts with one reference, which passes to the caller. The repository id given
// here is the one bind() later checks the definition against.
template <class S> PortableServer::Servant make(Service &service, const std::string &oid, Kind kind)
{
    return new Bound<S>(service, oid, interfaceRepoId(kind));
}

// The switch has no default, so a compiler can warn when a new Kind lacks a case; a value that
// matches none reaches the raise at the end. Each case must name a servant whose IDL interface
// agrees with interfaceRepoId for that kind.
PortableServer::Servant makeServant(Service &service, const std::string &oid, Kind kind)
{
    switch (kind) {
    case Kind::Module:
        return make<ModuleServant>(service, oid, kind);
    case Kind::Interface:
    case Kind::LocalInterface:
        // A local interface shares the servant class of an ordinary one, while an abstract
        // interface has its own.
        return make<InterfaceServant>(service, oid, kind);
    case Kind::AbstractInterface:
        return make<AbstractInterfaceServant>(service, oid, kind);
    case Kind::Operation:
        return make<OperationServant>(service, oid, kind);
    case Kind::Attribute:
        return make<AttributeServant>(service, oid, kind);
    case Kind::Struct:
        return make<StructServant>(service, oid, kind);
    case Kind::Union:
        return make<UnionServant>(service, oid, kind);
    case Kind::Enum:
        return make<EnumServant>(service, oid, kind);
    case Kind::Alias:
        return make<AliasServant>(service, oid, kind);
    case Kind::Exception:
        return make<ExceptionServant>(service, oid, kind);
    case Kind::Constant:
        return make<ConstantServant>(service, oid, kind);
    case Kind::Native:
        return make<NativeServant>(service, oid, kind);
    case Kind::Value:
        return make<ValueServant>(service, oid, kind);
    case Kind::ValueBox:
        return make<ValueBoxServant>(service, oid, kind);
    case Kind::Primitive:
        return make<PrimitiveServant>(service, oid, kind);
    case Kind::String:
        return make<StringServant>(service, oid, kind);
    case Kind::Wstring:
        return make<WstringServant>(service, oid, kind);
    case Kind::Sequence:
        return make<SequenceServant>(service, oid, kind);
    case Kind::Array:
        return make<ArrayServant>(service, oid, kind);
    case Kind::Fixed:
        return make<FixedServant>(service, oid, kind);
    }
    tessarin::orb::raise(tessarin::orb::Fault::NoSuchObject, CORBA::COMPLETED_NO);
}

std::string objectIdText(const PortableServer::ObjectId &oid)
{
    // An object id is a run of octets without a terminating zero, so the length is passed
    // explicitly.
    return std::string(reinterpret_cast<const char *>(oid.get_buffer()), oid.length());
}

} // namespace

CORBA::Contained_ptr RepositoryServant::lookup_id(const char *searchId)
{
    // The local variable holds this snapshot until the method returns, so a reload meanwhile
    // cannot pull the definitions away. The other methods of the repository do the same.
    auto now = service_.contents();
    // A null id is searched for as an empty string, which std::string can be built from and a null
    // pointer cannot.
    const Definition *d = now->byId(searchId ? searchId : "");
    return service_.typed<CORBA::Contained>(*now, d ? d->index : kNone);
}

CORBA::TypeCode_ptr RepositoryServant::get_canonical_typecode(CORBA::TypeCode_ptr tc)
{
    if (CORBA::is_nil(tc))
        tessarin::orb::raise(tessarin::orb::Fault::NilArgument, CORBA::COMPLETED_NO);
    // a named type this repository holds comes back complete
    try {
        auto now = service_.contents();
        // id() raises BadKind for TypeCodes that have no repository id, such as long or a
        // sequence; the empty handler lets those fall through to the end. A definition found
        // without a TypeCode does so as well.
        if (const Definition *d = now->byId(tc->id()); d && !CORBA::is_nil(d->typecode))
            return CORBA::TypeCode::_duplicate(d->typecode);
    } catch (const CORBA::TypeCode::BadKind &) {
    }
    // Hands back the argument under a reference of its own, since the caller still releases the
    // one it passed in.
    return CORBA::TypeCode::_duplicate(tc);
}

CORBA::PrimitiveDef_ptr RepositoryServant::get_primitive(CORBA::PrimitiveKind kind)
{
    auto now = service_.contents();
    int index = now->primitive(kind);
    // pk_null gets nil even if the contents hold an index for it, because no PrimitiveDef stands
    // for that kind.
    if (index == kNone || kind == CORBA::pk_null)
        return CORBA::PrimitiveDef::_nil();
    return service_.typed<CORBA::PrimitiveDef>(*now, index);
}

CORBA::Contained_ptr RepositoryServant::lookup(const char *searchName)
{
    auto now = service_.contents();
    return ird::lookup(service_, *now, kNone, searchName);
}

CORBA::ContainedSeq *RepositoryServant::contents(CORBA::DefinitionKind limit,
                                                 CORBA::Boolean exclude)
{
    auto now = service_.contents();
    return contentsOf(service_, *now, kNone, limit, exclude);
}

CORBA::ContainedSeq *RepositoryServant::lookup_name(const char *searchName, CORBA::Long levels,
                                                    CORBA::DefinitionKind limit,
                                                    CORBA::Boolean exclude)
{
    auto now = service_.contents();
    return lookupName(service_, *now, kNone, searchName, levels, limit, exclude);
}

CORBA::Container::DescriptionSeq *RepositoryServant::describe_contents(CORBA::DefinitionKind limit,
                                                                       CORBA::Boolean exclude,
                                                                       CORBA::Long max)
{
    auto now = service_.contents();
    return describeContents(service_, *now, kNone, limit, exclude, max);
}

CORBA::Boolean RepositoryForwarder::_dispatch(omniCallHandle &)
{
    // Carries out no operation itself: the exception makes the client's ORB send the request again
    // to the target. It takes over the duplicated reference, and false marks the move as not
    // permanent, so clients keep the original reference.
    throw omniORB::LOCATION_FORWARD(CORBA::Repository::_duplicate(target_), false);
}

PortableServer::Servant DefinitionActivator::incarnate(const PortableServer::ObjectId &oid,
                                                       PortableServer::POA_ptr)
{
    std::string id = objectIdText(oid);
    auto now = service_.contents();
    // The id is checked before a servant exists, so an unknown one costs no activation. A reload
    // between this snapshot and the first request is caught by bind(), which compares the kind
    // again.
    const Definition *def = Service::resolve(*now, id);
    if (!def)
        tessarin::orb::raise(tessarin::orb::Fault::NoSuchObject, CORBA::COMPLETED_NO);
    // The _var releases the new servant if activated() throws; _retn passes its reference on once
    // the service knows about it.
    PortableServer::ServantBase_var servant = makeServant(service_, id, def->kind);
    service_.activated(id, servant.in(), interfaceRepoId(def->kind));
    return servant._retn();
}

// Ends what incarnate began. etherealized() stands first in the condition so that the service
// hears of each call, even while other ids still use the servant. The reference is dropped when it
// returns true and no activation remains; dropping it sooner could destroy a servant that is still
// in use.
void DefinitionActivator::etherealize(const PortableServer::ObjectId &oid, PortableServer::POA_ptr,
                                      PortableServer::Servant servant, CORBA::Boolean,
                                      CORBA::Boolean remainingActivations)
{
    // the repository, activated by the server, is not the activator's
    if (service_.etherealized(objectIdText(oid), servant) && !remainingActivations)
        servant->_remove_ref();
}

} // namespace tessarin::ird
