// The engine's text form of values: N; b:1; i:5; d:0.5; s:3:"abc";
// a:n:{key value ...} and O:len:"Class":n:{key value ...}. Objects call
// "__sleep" before and "__wakeup" after, when their class has them.
#include "state.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tessarin::host::detail {
namespace {

// Limit on nesting for both writer and parser, the outermost value being depth 0: depth 512 passes
// and 513 throws. It also ends the recursion on an array that contains itself.
constexpr int kMaxDepth = 512;

// Lets Owned drop its reference through the engine, so a value is also released on early returns
// and exceptions. The parameter is a local copy of the pointer, whose address the engine call
// needs.
struct ValueRelease {
    void operator()(e::zval *z) const { e::_zval_ptr_dtor(&z); }
};
using Owned = std::unique_ptr<e::zval, ValueRelease>;

// ---------------------------------------------------------- serialise

void writeString(std::string &out, const char *bytes, std::size_t length)
{
    // The length counts bytes and nothing is escaped: a quote inside the bytes is simply covered
    // by the count.
    out += "s:" + std::to_string(length) + ":\"";
    out.append(bytes, length);
    out += "\";";
}

void writeValue(std::string &out, e::zval *v, int depth);

void writeKey(std::string &out, e::HashTable *ht, e::HashPosition *pos)
{
    char *key;
    e::uint keyLength;
    // Comes back unsigned; the cast to long below lets a negative key print as negative, such as
    // -1.
    e::ulong index;
    // Key lengths include the terminating null, hence the minus one; parseElements() adds it back.
    // The 0 asks for no duplicate, so there is no key to free.
    if (e::zend_hash_get_current_key_ex(ht, &key, &keyLength, &index, 0, pos) == HASH_KEY_IS_STRING)
        writeString(out, key, keyLength - 1);
    else
        out += "i:" + std::to_string(static_cast<long>(index)) + ";";
}

// Writes count and elements: for an array holding just 5 at index 0 it adds 1:{i:0;i:5;} after the
// "a:" from writeValue().
void writeTable(std::string &out, e::HashTable *ht, int depth)
{
    out += std::to_string(e::zend_hash_num_elements(ht)) + ":{";
    // A separate position leaves the table's own internal pointer alone.
    e::HashPosition pos;
    e::zend_hash_internal_pointer_reset_ex(ht, &pos);
    void *data;
    while (e::zend_hash_get_current_data_ex(ht, &data, &pos) == SUCCESS) {
        writeKey(out, ht, &pos);
        writeValue(out, *static_cast<e::zval **>(data), depth + 1);
        e::zend_hash_move_forward_ex(ht, &pos);
    }
    out += "}";
}

void writeClassName(std::string &out, e::zval *v)
{
    const char *name = v->value.obj.ce->name;
    out += "O:" + std::to_string(std::strlen(name)) + ":\"" + name + "\":";
}

// Only the properties that "__sleep" names and the object has are written;
// the count says how many were written.
void writeSleptObject(std::string &out, e::zval *v, e::zval *names, int depth)
{
    e::HashTable *props = v->value.obj.properties;
    // Collected apart because the count that precedes it is known only at the end: of the names a,
    // b and x, with no property x, two are written.
    std::string body;
    int count = 0;
    e::HashPosition pos;
    e::zend_hash_internal_pointer_reset_ex(names->value.ht, &pos);
    void *data;
    while (e::zend_hash_get_current_data_ex(names->value.ht, &data, &pos) == SUCCESS) {
        e::zval *name = *static_cast<e::zval **>(data);
        // Advanced before the tests, so that a continue cannot stay on the same name.
        e::zend_hash_move_forward_ex(names->value.ht, &pos);
        if (name->type != e::IS_STRING)
            continue;
        void *found;
        if (e::zend_hash_find(props, name->value.str.val, name->value.str.len + 1, &found) !=
            SUCCESS) {
            e::zend_error(E_NOTICE,
                          "__sleep returned \"%s\", which is not a property of the object",
                          name->value.str.val);
            continue;
        }
        writeString(body, name->value.str.val, name->value.str.len);
        writeValue(body, *static_cast<e::zval **>(found), depth + 1);
        ++count;
    }
    writeClassName(out, v);
    out += std::to_string(count) + ":{" + body + "}";
}

void writeObject(std::string &out, e::zval *v, int depth)
{
    if (!hasMethod(v->value.obj.ce, "__sleep")) {
        writeClassName(out, v);
        writeTable(out, v->value.obj.properties, depth);
        return;
    }
    Owned names(newValue());
    std::vector<e::zval *> none;
    callMethod(v, "__sleep", none, names.get());
    if (names->type != e::IS_ARRAY) {
        e::zend_error(E_NOTICE, "__sleep should return an array only containing the names of "
                                "instance-variables to serialize");
        out += "N;";
        return;
    }
    writeSleptObject(out, v, names.get(), depth);
}

void writeValue(std::string &out, e::zval *v, int depth)
{
    if (depth > kMaxDepth)
        throw std::runtime_error("serialize: values nested too deep");
    char buf[64];
    switch (v->type) {
    case e::IS_NULL:
        out += "N;";
        break;
    case e::IS_BOOL:
        out += v->value.lval ? "b:1;" : "b:0;";
        break;
    case e::IS_LONG:
        out += "i:" + std::to_string(v->value.lval) + ";";
        break;
    // A resource cannot be restored from text, so it is written as the integer 0 and comes back as
    // one.
    case e::IS_RESOURCE:
        out += "i:0;";
        break;
    case e::IS_DOUBLE:
        // Seventeen significant digits are enough to bring a finite double back exactly; G drops
        // trailing zeros, so 0.5 gives d:0.5; and the longest result fits well within buf.
        std::snprintf(buf, sizeof buf, "d:%.17G;", v->value.dval);
        out += buf;
        break;
    case e::IS_STRING:
        writeString(out, v->value.str.val, static_cast<std::size_t>(v->value.str.len));
        break;
    case e::IS_ARRAY:
        out += "a:";
        writeTable(out, v->value.ht, depth);
        break;
    case e::IS_OBJECT:
        writeObject(out, v, depth);
        break;
    default:
        out += "N;";
    }
}

// -------------------------------------------------------- unserialise

class Parser {
public:
    // Keeps a reference to the text, which must outlive the parser.
    explicit Parser(const std::string &text) : s_(text) {}

    Owned parseAll()
    {
        Owned v = parseValue(0);
        if (pos_ != s_.size())
            fail("unexpected data after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string &what) const
    {
        throw std::runtime_error("unserialize: " + what + " at offset " + std::to_string(pos_));
    }

    void expect(char c)
    {
        if (pos_ >= s_.size() || s_[pos_] != c)
            fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    // Text up to (not including) the next `end`, which is consumed.
    std::string until(char end)
    {
        std::size_t stop = s_.find(end, pos_);
        if (stop == std::string::npos)
            fail(std::string("missing '") + end + "'");
        std::string out = s_.substr(pos_, stop - pos_);
        pos_ = stop + 1;
        return out;
    }

    // strtol alone would accept leading blanks and stop quietly at the first character that is no
    // digit, so the text is checked first: -5 and +5 pass, while 5x, a lone sign and an empty text
    // fail.
    long parseLong(char end)
    {
        std::size_t start = pos_;
        std::string text = until(end);
        const char *p = text.c_str();
        if (*p == '-' || *p == '+')
            ++p;
        if (!*p || std::strspn(p, "0123456789") != std::strlen(p)) {
            // Back to the number's start, so that the message gives its offset.
            pos_ = start;
            fail("malformed integer");
        }
        // strtol sets errno on overflow but does not clear it on success.
        errno = 0;
        long n = std::strtol(text.c_str(), nullptr, 10);
        if (errno == ERANGE) {
            pos_ = start;
            fail("integer out of range");
        }
        return n;
    }

    std::size_t parseLength(char end)
    {
        long n = parseLong(end);
        // Serves string lengths and element counts alike: each byte or element takes at least one
        // character, so a number above the text size cannot be right.
        if (n < 0 || static_cast<std::size_t>(n) > s_.size())
            fail("impossible length");
        return static_cast<std::size_t>(n);
    }

    double parseDouble()
    {
        std::size_t start = pos_;
        std::string text = until(';');
        char *stop = nullptr;
        double d = std::strtod(text.c_str(), &stop);
        // On empty text stop points at the terminating null, just as after a full conversion, so
        // emptiness needs its own test.
        if (text.empty() || *stop) {
            pos_ = start;
            fail("malformed double");
        }
        return d;
    }

    std::string parseQuoted(std::size_t length)
    {
        expect('"');
        // Subtracting avoids the overflow that pos_ + length could have; pos_ never exceeds the
        // size, so the difference cannot wrap.
        if (s_.size() - pos_ < length)
            fail("string shorter than its length");
        // The length decides where the string ends, so it may contain quotes and semicolons.
        std::string out = s_.substr(pos_, length);
        pos_ += length;
        expect('"');
        return out;
    }

    Owned parseValue(int depth)
    {
        if (depth > kMaxDepth)
            fail("values nested too deep");
        if (pos_ + 1 >= s_.size())
            fail("value expected");
        char kind = s_[pos_];
        // A new value already serves as the null for N. In the scalar and string cases the type is
        // set after parsing, so an exception releases a null and not a half-filled value.
        Owned v(newValue());
        if (kind == 'N') {
            ++pos_;
            expect(';');
            return v;
        }
        ++pos_;
        expect(':');
        switch (kind) {
        case 'b':
            v->value.lval = parseLong(';') != 0;
            v->type = e::IS_BOOL;
            break;
        case 'i':
            v->value.lval = parseLong(';');
            v->type = e::IS_LONG;
            break;
        case 'd':
            v->value.dval = parseDouble();
            v->type = e::IS_DOUBLE;
            break;
        case 's': {
            std::string bytes = parseQuoted(parseLength(':'));
            expect(';');
            v->value.str.len = static_cast<int>(bytes.size());
            v->value.str.val = bytes.empty()
                                   ? e::empty_string
                                   : e::_estrndup(bytes.data(), static_cast<e::uint>(bytes.size()));
            v->type = e::IS_STRING;
            break;
        }
        case 'a':
            e::_array_init(v.get());
            // The value already owns the table, so an exception on a later element releases the
            // earlier ones with it.
            parseElements(v->value.ht, depth);
            break;
        case 'O':
            parseObject(v.get(), depth);
            break;
        default:
            --pos_;
            fail(std::string("unknown type '") + kind + "'");
        }
        return v;
    }

    void parseElements(e::HashTable *ht, int depth)
    {
        std::size_t count = parseLength(':');
        expect('{');
        for (std::size_t i = 0; i < count; ++i) {
            // The key is a temporary, released at the end of each round; the table keeps its own
            // copy of a string key.
            Owned key = parseValue(depth + 1);
            if (key->type != e::IS_LONG && key->type != e::IS_STRING)
                fail("key is neither integer nor string");
            // Ownership passes to the table, which stores the pointer itself. A key that occurs
            // twice keeps the later value.
            e::zval *element = parseValue(depth + 1).release();
            if (key->type == e::IS_LONG)
                e::zend_hash_index_update_or_next_insert(ht, key->value.lval, &element,
                                                         sizeof element, nullptr, HASH_UPDATE);
            else
                e::zend_hash_add_or_update(ht, key->value.str.val, key->value.str.len + 1, &element,
                                           sizeof element, nullptr, HASH_UPDATE);
        }
        expect('}');
    }

    // The object is made without its constructor; properties go straight
    // into its table; then "__wakeup" runs if the class has it.
    void parseObject(e::zval *v, int depth)
    {
        std::string name = parseQuoted(parseLength(':'));
        expect(':');
        e::zend_class_entry *ce = findClass(name);
        if (!ce)
            fail("unknown class \"" + name + "\"");
        e::_object_init_ex(v, ce, threadResources());
        parseElements(v->value.obj.properties, depth);
        if (hasMethod(ce, "__wakeup")) {
            // The call needs a slot for the return value, which is then dropped.
            Owned ignored(newValue());
            std::vector<e::zval *> none;
            callMethod(v, "__wakeup", none, ignored.get());
        }
    }

    const std::string &s_;
    std::size_t pos_ = 0;
};

} // namespace

std::string serialize(BorrowedZval v)
{
    std::string out;
    writeValue(out, v, 0);
    return out;
}

e::zval *unserialize(const std::string &text)
{
    // The caller receives the reference that Owned held and has to release it.
    return Parser(text).parseAll().release();
}

} // namespace tessarin::host::detail
