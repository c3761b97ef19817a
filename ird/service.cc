/*
 * Holds the load of definitions being served and translates between a definition, its object id
 * and its CORBA reference. replace() swaps in a new load and then deactivates the servants that no
 * longer fit it, which it finds through the table that activated() and etherealized() keep. That
 * table and the current contents share one mutex, and POA calls are made outside it. The
 * repository and POA references are not under the mutex, so they may change only while no request
 * runs.
 */
#include "ird/service.h"

#include "ird/references.h"

#include <charconv>

namespace tessarin::ird {

// The object belongs to the calling thread and lives as long as it does, so values left in it are
// still there at the next call on that thread.
Call &currentCall()
{
    // Static TLS: the module links this library, and dynamic TLS in a
    // library the host dlopens makes LeakSanitizer's tracer crash at exit.
    thread_local Call call __attribute__((tls_model("initial-exec")));
    return call;
}

Service::Service(CORBA::ORB_ptr orb, PortableServer::POA_ptr definitions)
    : orb_(CORBA::ORB::_duplicate(orb)), definitions_(PortableServer::POA::_duplicate(definitions))
{
}

// The caller gets its own share of the load, so a request that keeps it sees one consistent set of
// definitions even if replace() runs meanwhile. The result is null before the first replace() and
// after releaseReferences().
std::shared_ptr<const Contents> Service::contents() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return contents_;
}

void Service::replace(std::shared_ptr<const Contents> contents)
{
    std::vector<std::string> stale;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The parameter now holds the old load. It outlives this block, so a last release destroys
        // that load after the mutex is free.
        contents_.swap(contents);
        stale = staleLocked();
    }
    // Deactivation can lead to etherealized(), which locks the same non-recursive mutex, so this
    // loop must stay outside the lock.
    for (const std::string &oid : stale)
        deactivate(oid);
    // the old contents go when the last request using them ends
}

// The caller must hold the mutex and contents_ must not be null. An id is stale when it resolves
// to nothing or when its kind now needs another interface, as when a struct becomes a union under
// the same id.
std::vector<std::string> Service::staleLocked() const
{
    std::vector<std::string> stale;
    for (const auto &[oid, active] : active_) {
        const Definition *def = resolve(*contents_, oid);
        if (!def || interfaceRepoId(def->kind) != active.repoId)
            stale.push_back(oid);
    }
    return stale;
}

void Service::setRepository(CORBA::Repository_ptr repository)
{
    repository_ = CORBA::Repository::_duplicate(repository);
}

// Call it when requests have ended and before the ORB shuts down. A later deactivate() finds a nil
// POA and does nothing.
void Service::releaseReferences()
{
    repository_ = CORBA::Repository::_nil();
    definitions_ = PortableServer::POA::_nil();
    // the contents hold the references made for their definitions
    std::lock_guard<std::mutex> lock(mutex_);
    contents_.reset();
}

CORBA::Object_ptr Service::reference(const Contents &contents, int index) const
{
    if (index == kNone)
        return CORBA::Object::_nil();
    // Creating a reference activates nothing; the servant is incarnated when a request arrives for
    // the id.
    return contents.reference(index, [&] {
        const Definition &def = contents.at(index);
        std::string oid = objectId(contents, def);
        PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(oid.c_str());
        CORBA::Object_var full =
            definitions_->create_reference_with_id(id, interfaceRepoId(def.kind));
        return withoutOrbType(orb_, full);
    });
}

void Service::activated(const std::string &oid, PortableServer::Servant servant, const char *repoId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    active_[oid] = Active{servant, repoId};
}

// Returns true if the entry was still this servant's. If servant B replaced A under the same id, a
// late call for A returns false and leaves B's entry alone.
bool Service::etherealized(const std::string &oid, PortableServer::Servant servant)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = active_.find(oid);
    // a later incarnation may have taken the place already
    if (it == active_.end() || it->second.servant != servant)
        return false;
    active_.erase(it);
    return true;
}

void Service::deactivate(const std::string &oid) const
{
    if (CORBA::is_nil(definitions_))
        return;
    PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(oid.c_str());
    try {
        definitions_->deactivate_object(id);
    } catch (const PortableServer::POA::ObjectNotActive &) {
        // deactivated by a request or a reload at the same time
    } catch (const PortableServer::POA::WrongPolicy &) {
        // a POA without an active object map has nothing to deactivate
    }
}

// A named definition keeps its id across loads. An anonymous one gets its generation and index,
// such as "#7:12", so the id stops resolving once generation 8 is loaded.
std::string Service::objectId(const Contents &contents, const Definition &def)
{
    if (!def.isAnonymous())
        return def.id;
    return "#" + std::to_string(contents.generation()) + ":" + std::to_string(def.index);
}

// The pointer is valid only as long as the caller keeps the contents alive.
const Definition *Service::resolve(const Contents &contents, std::string_view text)
{
    if (text.empty() || text[0] != '#')
        return contents.byId(text);
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return nullptr;
    unsigned long generation = 0, index = 0;
    auto g = std::from_chars(text.data() + 1, text.data() + colon, generation);
    auto i = std::from_chars(text.data() + colon + 1, text.data() + text.size(), index);
    // Both numbers must fill their part completely: "#7:12" gives generation 7 and index 12, while
    // "#7:12x" and "#:12" are refused. The range check also comes before the cast to int.
    if (g.ec != std::errc() || g.ptr != text.data() + colon || i.ec != std::errc() ||
        i.ptr != text.data() + text.size() || generation != contents.generation() ||
        index >= contents.size())
        return nullptr;
    return &contents.at(static_cast<int>(index));
}

// Local and plain interfaces share one id, so a change between them does not make a servant stale.
const char *interfaceRepoId(Kind kind)
{
    switch (kind) {
    case Kind::Module:
        return CORBA::ModuleDef::_PD_repoId;
    case Kind::Interface:
    case Kind::LocalInterface:
        return CORBA::InterfaceDef::_PD_repoId;
    case Kind::AbstractInterface:
        return CORBA::AbstractInterfaceDef::_PD_repoId;
    case Kind::Operation:
        return CORBA::OperationDef::_PD_repoId;
    case Kind::Attribute:
        return CORBA::AttributeDef::_PD_repoId;
    case Kind::Struct:
        return CORBA::StructDef::_PD_repoId;
    case Kind::Union:
        return CORBA::UnionDef::_PD_repoId;
    case Kind::Enum:
        return CORBA::EnumDef::_PD_repoId;
    case Kind::Alias:
        return CORBA::AliasDef::_PD_repoId;
    case Kind::Exception:
        return CORBA::ExceptionDef::_PD_repoId;
    case Kind::Constant:
        return CORBA::ConstantDef::_PD_repoId;
    case Kind::Native:
        return CORBA::NativeDef::_PD_repoId;
    case Kind::Value:
        return CORBA::ValueDef::_PD_repoId;
    case Kind::ValueBox:
        return CORBA::ValueBoxDef::_PD_repoId;
    case Kind::Primitive:
        return CORBA::PrimitiveDef::_PD_repoId;
    case Kind::String:
        return CORBA::StringDef::_PD_repoId;
    case Kind::Wstring:
        return CORBA::WstringDef::_PD_repoId;
    case Kind::Sequence:
        return CORBA::SequenceDef::_PD_repoId;
    case Kind::Array:
        return CORBA::ArrayDef::_PD_repoId;
    case Kind::Fixed:
        return CORBA::FixedDef::_PD_repoId;
    }
    return CORBA::IRObject::_PD_repoId;
}

// Keep these cases in step with interfaceRepoId(), or the kind reported would disagree with the
// interface in the reference.
CORBA::DefinitionKind definitionKind(Kind kind)
{
    switch (kind) {
    case Kind::Module:
        return CORBA::dk_Module;
    case Kind::Interface:
    case Kind::LocalInterface:
        return CORBA::dk_Interface;
    case Kind::AbstractInterface:
        return CORBA::dk_AbstractInterface;
    case Kind::Operation:
        return CORBA::dk_Operation;
    case Kind::Attribute:
        return CORBA::dk_Attribute;
    case Kind::Struct:
        return CORBA::dk_Struct;
    case Kind::Union:
        return CORBA::dk_Union;
    case Kind::Enum:
        return CORBA::dk_Enum;
    case Kind::Alias:
        return CORBA::dk_Alias;
    case Kind::Exception:
        return CORBA::dk_Exception;
    case Kind::Constant:
        return CORBA::dk_Constant;
    case Kind::Native:
        return CORBA::dk_Native;
    case Kind::Value:
        return CORBA::dk_Value;
    case Kind::ValueBox:
        return CORBA::dk_ValueBox;
    case Kind::Primitive:
        return CORBA::dk_Primitive;
    case Kind::String:
        return CORBA::dk_String;
    case Kind::Wstring:
        return CORBA::dk_Wstring;
    case Kind::Sequence:
        return CORBA::dk_Sequence;
    case Kind::Array:
        return CORBA::dk_Array;
    case Kind::Fixed:
        return CORBA::dk_Fixed;
    }
    return CORBA::dk_none;
}

} // namespace tessarin::ird
