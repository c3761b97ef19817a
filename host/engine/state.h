// Internal state of the engine layer shared by its source files: the
// request context of each thread (allocator, resource list, argument frames,
// warnings), the process-wide registries (functions, classes, settings,
// modules) and helpers the driver uses. Not installed for modules.
#pragma once

#define TESSARIN_ENGINE_NO_USING
#include "borrowed.h"
#include "driver.h"
#include "engine.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessarin::host::detail {

namespace e = ::tessarin_engine;
// A value that a parameter borrows: the callee takes no reference over.
using BorrowedZval = Borrowed<e::zval>;
using BorrowedConstZval = Borrowed<const e::zval>;

// ------------------------------------------------------------ allocator

// Just in front of every block of the request allocator (blocks start
// 16-byte aligned). The arena is found through the block's chunk, or in
// front of a large block.
struct BlockHeader {
    std::uint32_t magic; // tells live small, live large and freed blocks apart
    std::uint32_t size;  // bytes asked for; 0 for a large block (its size is in front)
};

struct ChunkHeader;
struct LargeHeader;

// What one request (or the shared background context) holds. Small blocks
// are carved from chunks and recycled through free lists by size class; a
// large block is allocated on its own and listed. The counts are exact: a
// block counts from _emalloc until its _efree.
struct Arena {
    static constexpr std::size_t kSmallMax = 1024; // largest small block, bytes asked for
    static constexpr std::size_t kClasses = kSmallMax / 16 + 1;

    BlockHeader *freeLists[kClasses] = {};
    ChunkHeader *chunks = nullptr; // chunks in use, newest first
    char *cursor = nullptr;        // unused part of the newest chunk
    char *limit = nullptr;
    LargeHeader *large = nullptr; // large blocks held, doubly linked
    std::size_t blocks = 0;
    std::size_t bytes = 0;
    std::mutex *lock = nullptr;  // set for the arena shared by threads outside requests
    std::size_t allocations = 0; // made inside module calls since the injection was set
    std::size_t failAt = 0;      // the allocation that throws std::bad_alloc; 0: none
    // Buffers lent by the front end, by their bytes: counted like blocks of
    // the arena, given back when freed.
    struct Lent {
        void *token;
        std::size_t bytes;
    };
    std::unordered_map<const void *, Lent> lent;

    Arena() = default;
    ~Arena();
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    // Frees every block still held; returns what was held.
    Request::Leaks releaseAll();
};

// A block of the arena that holds `block` (a live block of the request
// allocator), whichever context is current: what a table makes for itself
// belongs where the table does.
void *allocBeside(const void *block, std::size_t size);
// Whether a live block belongs to a request (not to the shared context).
bool inRequestMemory(const void *block);
// The front end's lender of string buffers (null: none).
void setStringLender(StringLender *lender);
// The token of the buffer lent for a string of `length` bytes at `bytes` in
// this thread's request, else null.
void *lentToken(const char *bytes, std::size_t length);
// Lists `size` bytes at `bytes`, lent with `token`, as a block of this
// thread's request, so that _efree gives them back; false (nothing listed)
// outside requests or without a lender.
bool listLent(const void *bytes, std::size_t size, void *token);
// Gives a token back to the lender at once.
void giveBackToken(void *token);

// --------------------------------------------------------- request state

struct ListEntry {
    void *ptr;
    int type;
    int refcount; // script values that refer to the entry, as the old engine counts them
};

struct Frame {
    std::vector<e::zval *> args;
};

// What one request (or the shared background context outside requests)
// owns on its thread.
struct Context {
    Arena arena;
    std::map<int, ListEntry> resources;
    int nextResource = 1;
    std::vector<Frame> frames;
    Sink *sink = nullptr;
    std::vector<std::string> warnings;
    std::vector<Value> thrown;
    Value *values = nullptr; // live driver Values made in this context
    bool isRequest = false;

    // Releases every live driver Value of this context (they become empty).
    void releaseValues();
    // Runs each resource entry's destructor, newest first, until none is left.
    void destroyResources();
};

// Marks a property handler of a module as running (an empty argument frame).
struct HandlerFrame {
    HandlerFrame();
    ~HandlerFrame();
    HandlerFrame(const HandlerFrame &) = delete;
    HandlerFrame &operator=(const HandlerFrame &) = delete;
};

Context &background();
Context &current(); // the thread's request, else the background context
Context *currentRequest();
void setCurrentRequest(Context *c);

// ------------------------------------------------------------- classes

struct ClassData {
    std::map<std::string, e::zend_internal_function_handler> methods; // lower-case names
    std::map<std::string, ScriptMethod> scriptMethods;                // lower-case names
    ProxyHas proxyHas; // set for proxy classes: every method goes to proxyCall
    ProxyMethod proxyCall;
    ProxyLifetime proxyLifetime;
};

// Tells a proxy class's lifetime hook that `object` was copied (+1) or is
// being destroyed (-1).
void countProxy(BorrowedConstZval object, int change);

// ------------------------------------------------------------- engine

struct LoadedModule {
    e::zend_module_entry *entry;
    bool started = false;
};

struct SavedIni {
    char *value;
    uint32_t valueLength;
    int moduleNumber;
};

struct ListDestructor {
    e::rsrc_dtor_func_t ld;
    e::rsrc_dtor_func_t pld;
    int moduleNumber;
};

struct Engine {
    std::mutex lock; // guards the tables written at run time (list destructors)
    bool hostAlive = false;
    Sink *hostSink = nullptr;
    std::map<std::string, std::optional<std::string>> settings;

    std::vector<LoadedModule> modules;
    int nextModuleNumber = 1;
    std::map<std::string, e::zend_internal_function_handler> functions; // lower-case
    std::vector<std::string> functionNames;
    std::map<std::string, e::zend_class_entry *> classes; // lower-case
    std::vector<e::zend_class_entry *> classOrder;

    std::vector<e::zend_ini_entry *> ini; // registration order
    std::map<e::zend_ini_entry *, SavedIni> iniDefaults;

    std::vector<ListDestructor> listDestructors; // type n at index n - 1
};

Engine &engine();

// Helpers the driver uses.
std::string lower(const std::string &s);
e::zend_class_entry *findClass(const std::string &name);
e::zval *newValue(); // null, refcount 1, request memory
e::zval *newString(const std::string &s);
e::zval *newBytes(const char *bytes, std::size_t length);
// A string whose bytes stay the lender's (given back with `token` when the
// value lets them go), or a copy when nothing can be lent.
e::zval *newLentBytes(const char *bytes, std::size_t length, void *token);
// Makes `z` (holding nothing) an empty array with room for `capacity` elements.
void initArray(BorrowedZval z, std::size_t capacity);
Type typeOf(BorrowedConstZval z);
e::HashTable *tableOf(BorrowedConstZval z); // of an array or object, else null
// Keys 0 .. n-1 in table order.
bool isList(const e::HashTable *ht);
// Appends a scalar (null, long, double, bool) to a packed table of script
// values, held in the table's own cell; false (nothing done) for any other
// table or index.
bool appendInPlace(e::HashTable *ht, const e::zval &scalar);
// n integers appended to a packed table of script values, held in place;
// false (nothing done) for any other table.
bool appendLongsInPlace(e::HashTable *ht, const long *src, std::size_t stride, std::size_t n);
bool appendInt32sInPlace(e::HashTable *ht, const std::int32_t *src, std::size_t n);
// The elements of a packed table, all integers, copied out at a stride;
// 0 when the table is not packed or holds anything else.
std::size_t copyListLongs(e::HashTable *ht, long *dst, std::size_t stride);
std::size_t copyListInt32s(e::HashTable *ht, std::size_t first, std::size_t n, std::int32_t *dst);
// Elements first .. first + n - 1 of such a table; 0 when it is shorter.
std::size_t copyListLongsRange(e::HashTable *ht, std::size_t first, std::size_t n, long *dst);
// Each element of a packed table in order; `inPlace`: a value held in its
// cell, which nobody may keep or share.
void forEachListElement(e::HashTable *ht, void (*fn)(void *context, e::zval *value, bool inPlace),
                        void *context);
Entry describe(BorrowedZval z);
// The table must not change while it is visited.
void visitTable(BorrowedZval z, Visitor &visitor);
void addElement(BorrowedZval array, const Entry &entry);
// Moves the content of `from` (a block of the request allocator) into `to`,
// destroying what `to` held; `from`'s block is freed.
void moveContent(BorrowedZval from, BorrowedZval to);

// Calls an internal function or handler with an argument frame pushed.
void callInternal(e::zend_internal_function_handler handler, std::vector<e::zval *> &args,
                  BorrowedZval returnValue, BorrowedZval thisPtr);
// `$object->name(args)` as the engine dispatches it. False when the object
// has no such method and no call handler.
bool callMethod(BorrowedZval object, const std::string &name, std::vector<e::zval *> &args,
                BorrowedZval returnValue);
bool hasMethod(e::zend_class_entry *ce, const std::string &lowerName,
               BorrowedZval object = nullptr);
void runConstructor(BorrowedZval object, const std::string &nameAsWritten,
                    std::vector<e::zval *> &args);

// Write watches (writes.cc). While a front end watches a call on this
// thread, the engine's calls that change a value note it. Any change of an
// argument's own record counts; a record that is no argument is listed, to
// be looked for within the arguments after the call, when `content` is set:
// the in-place conversions set it, and a store into a record (zval_dtor
// before it, array_init, object_init_ex) does not, as a module only stores
// into new records and arguments.
extern std::atomic<int> watchesRunning;
extern std::atomic<int> tableWatchesRunning; // those with an array or object argument
void noteRecordWrite(BorrowedConstZval z, bool content);
// A change of table `ht`; one that stores the zval* at `data` under a key
// (`key` and `length`, or the index `h`) is none when it equals the element
// it replaces (the framework binds an object afresh to the same handle).
void noteTableWrite(e::HashTable *ht, const char *key, e::uint length, e::ulong h, const void *data,
                    e::uint size);
inline void noteWrite(BorrowedConstZval z, bool content)
{
    if (watchesRunning.load(std::memory_order_relaxed))
        noteRecordWrite(z, content);
}
inline void noteWrite(e::HashTable *ht, const char *key = nullptr, e::uint length = 0,
                      e::ulong h = 0, const void *data = nullptr, e::uint size = 0)
{
    if (tableWatchesRunning.load(std::memory_order_relaxed))
        noteTableWrite(ht, key, length, h, data, size);
}
// Runs `call` and answers which of `roots` it wrote: the record, its table,
// or a record within it.
std::vector<bool> watchWrites(const std::vector<e::zval *> &roots,
                              const std::function<void()> &call);
// Forgets the watches of this thread: a request that begins or ends while
// one runs was left by a jump over its frames.
void abandonWatches();
// The watches running on this thread, for another that works in its place.
struct WatchState {
    void *innermost;
    int watching;
    int watchingTables;
};
WatchState watchState();
void setWatchState(const WatchState &state);

// Thread resources.
void ***threadResources();
// The resources of the thread this one works in the place of; null: its own.
void *adoptedThreadResources();
void adoptThreadResources(void *resources);
void freeThreadResources();
void freeAllThreadResources();
void resetThreadResourceTypes();

// Settings.
void restoreIniDefaults();
std::vector<SettingInfo> registeredSettings();
bool changeSetting(const std::string &name, const std::string *value);

// Serialisation.
std::string serialize(BorrowedZval v);
e::zval *unserialize(const std::string &text); // throws std::runtime_error

// Module entry handling.
bool startModule(e::zend_module_entry *m, void *handle, std::string *reason);
void shutdownModules();
void requestStartup();
void requestShutdown();

} // namespace tessarin::host::detail

namespace tessarin::host::detail {
// The sink that receives the info page while Host::info runs on this thread.
extern thread_local Sink *tlInfoSink __attribute__((tls_model("initial-exec")));
} // namespace tessarin::host::detail
