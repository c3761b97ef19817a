// The loaded contents of the repository: every definition of the IDL files,
// immutable once built, shared by all requests.
#pragma once

#include "ird/ir_support.h"
#include "ird/lazy.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessarin::ird {

enum class Kind : std::uint8_t {
    Module,
    Interface,
    AbstractInterface,
    LocalInterface,
    Operation,
    Attribute,
    Struct,
    Union,
    Enum,
    Alias,
    Exception,
    Constant,
    Native,
    Value,
    ValueBox,
    Primitive,
    String,
    Wstring,
    Sequence,
    Array,
    Fixed,
};

constexpr int kNone = -1;

struct Member {
    std::string name;
    int type = kNone;
    long long label = 0;    // union: discriminator value (enum: ordinal)
    bool isDefault = false; // union: the default case
    int access = 0;         // value: 0 private, 1 public
};

struct Param {
    std::string name;
    int type = kNone;
    int mode = 0; // CORBA::PARAM_IN, PARAM_OUT, PARAM_INOUT
};

struct Definition {
    Kind kind = Kind::Module;
    int index = kNone;
    int container = kNone; // kNone: the repository itself
    std::string name;
    std::string id;
    std::string version;
    std::string absoluteName; // "::M::I", "" for anonymous types
    std::vector<int> contents;
    std::vector<int> bases;    // interface bases; value: inherited values
    std::vector<int> supports; // value: supported interfaces
    std::vector<int> raises;   // operation
    std::vector<Member> members;
    std::vector<Param> params;
    std::vector<std::string> names; // enumerators; operation contexts
    int type = kNone;        // alias, attribute, constant, result, element, discriminator, boxed
    std::uint32_t bound = 0; // string, wstring, sequence bound; array length; fixed digits
    int scale = 0;           // fixed
    bool flag = false;       // attribute readonly; operation oneway; value abstract
    bool custom = false;
    bool truncatable = false;
    std::string value; // constant's text
    CORBA::PrimitiveKind primitive = CORBA::pk_null;
    CORBA::TypeCode_var typecode; // complete TypeCode of an IDL type

    bool isInterface() const
    {
        return kind == Kind::Interface || kind == Kind::AbstractInterface ||
               kind == Kind::LocalInterface;
    }
    bool isContainer() const
    {
        return kind == Kind::Module || isInterface() || kind == Kind::Struct ||
               kind == Kind::Union || kind == Kind::Exception || kind == Kind::Value;
    }
    bool isAnonymous() const { return id.empty(); }
    // What `flag` means for an operation and for an attribute.
    CORBA::OperationMode operationMode() const
    {
        return flag ? CORBA::OP_ONEWAY : CORBA::OP_NORMAL;
    }
    CORBA::AttributeMode attributeMode() const
    {
        return flag ? CORBA::ATTR_READONLY : CORBA::ATTR_NORMAL;
    }
};

class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Contents {
public:
    // Parses a description written by the omniidl back end and builds every
    // TypeCode. Throws LoadError on a malformed description.
    static std::shared_ptr<const Contents> parse(std::string_view text, CORBA::ORB_ptr orb,
                                                 std::uint32_t generation);

    std::size_t size() const { return defs_.size(); }
    const Definition &at(int index) const { return defs_.at(static_cast<std::size_t>(index)); }
    const Definition *byId(std::string_view id) const;
    // Definitions directly inside `container` (kNone: the repository).
    const std::vector<int> &contentsOf(int container) const;
    int primitive(CORBA::PrimitiveKind kind) const;
    // The load this belongs to; object ids of anonymous types carry it.
    std::uint32_t generation() const { return generation_; }

    // Resolves a scoped name relative to `container` ("::A::B" from the
    // repository). Only definitions declared in each scope itself match;
    // identifiers compare without regard to case, as IDL's collision rules do.
    int lookup(int container, std::string_view scopedName) const;
    int find(int container, std::string_view name) const;

    // The object reference of a definition, made by `make` on first use and
    // kept: making one costs more than the rest of a lookup. The reference
    // is the contents' own; callers duplicate it.
    template <class Make> CORBA::Object_ptr reference(int index, Make make) const
    {
        return references_
            .get(slot(index), [&] { return std::make_unique<CORBA::Object_var>(make()); })
            .in();
    }

    // Replies that depend on nothing but the contents, built on first use.
    template <class Make> const CORBA::ParDescriptionSeq &parameters(int index, Make make) const
    {
        return parameters_.get(slot(index), make);
    }
    template <class Make> const CORBA::StructMemberSeq &structMembers(int index, Make make) const
    {
        return structMembers_.get(slot(index), make);
    }
    template <class Make> const CORBA::UnionMemberSeq &unionMembers(int index, Make make) const
    {
        return unionMembers_.get(slot(index), make);
    }

private:
    std::vector<Definition> defs_;
    std::vector<int> topLevel_;
    std::unordered_map<std::string_view, int> byId_;
    std::vector<int> primitives_; // by CORBA::PrimitiveKind
    std::uint32_t generation_ = 0;
    LazySlots<CORBA::Object_var> references_;
    LazySlots<CORBA::ParDescriptionSeq> parameters_;
    LazySlots<CORBA::StructMemberSeq> structMembers_;
    LazySlots<CORBA::UnionMemberSeq> unionMembers_;

    static std::size_t slot(int index) { return static_cast<std::size_t>(index); }

    friend class Loader;
};

} // namespace tessarin::ird
