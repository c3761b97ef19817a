/*
 * Turns loaded IDL definitions into PHP source text and writes it out as a tree of files. phpStubs
 * runs a Writer from the root scope; its collect walks down through modules and interfaces and
 * stores one text per interface, struct or exception under a path built from the PHP name. The
 * texts pair two views of a type: type() gives the PHP form for signatures and docblocks,
 * idlType() the IDL spelling printed beside it. writePhpStubs takes the finished map and puts it
 * on disk, stopping at the first file that fails.
 */
#include "ird/php_stubs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace tessarin::ird {

namespace {

// Words PHP refuses as a class, interface or namespace name; such an IDL
// name gets a trailing underscore.
constexpr std::string_view kReserved[] = {
    "abstract", "and",        "array",     "as",        "bool",      "break",    "callable",
    "case",     "catch",      "class",     "clone",     "const",     "continue", "declare",
    "default",  "do",         "echo",      "else",      "elseif",    "empty",    "enddeclare",
    "endfor",   "endforeach", "endif",     "endswitch", "endwhile",  "enum",     "eval",
    "exit",     "extends",    "false",     "final",     "finally",   "float",    "fn",
    "for",      "foreach",    "function",  "global",    "goto",      "if",       "implements",
    "include",  "instanceof", "insteadof", "int",       "interface", "isset",    "iterable",
    "list",     "match",      "mixed",     "namespace", "never",     "new",      "null",
    "object",   "or",         "print",     "private",   "protected", "public",   "readonly",
    "require",  "return",     "static",    "string",    "switch",    "throw",    "trait",
    "true",     "try",        "unset",     "use",       "var",       "void",     "while",
};

std::string lower(std::string_view text)
{
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// PHP compares keywords without regard to case, so the check runs on a lower-case copy while the
// result keeps the IDL spelling: List becomes List_, _Match becomes Match_, and Calculator stays
// as it is.
std::string className(const std::string &idlName)
{
    // IDL escapes a keyword with a leading underscore; PHP needs none there.
    std::string name = !idlName.empty() && idlName[0] == '_' ? idlName.substr(1) : idlName;
    const std::string key = lower(name);
    bool reserved =
        std::find(std::begin(kReserved), std::end(kReserved), key) != std::end(kReserved);
    return reserved ? name + "_" : name;
}

// PHP accepts keywords after a dollar sign and as method names, so the reserved list is not
// consulted here; $this is the one name a parameter may not take. The comparison is
// case-sensitive, as PHP variables are.
std::string variableName(const std::string &idlName)
{
    std::string name = !idlName.empty() && idlName[0] == '_' ? idlName.substr(1) : idlName;
    return name == "this" ? "this_" : name;
}

// The PHP type of a value the module hands to a script, as a native
// declaration and as the richer docblock type.
struct PhpType {
    // Goes into a method signature, so it must be syntax that PHP itself parses, such as ?int or
    // int|string.
    std::string native;
    // Read by tools and not by PHP, so it can carry enum labels, element types and the names of
    // generated stubs.
    std::string doc;
};

// Renders definitions, which are named by their index in the contents.
class Writer {
public:
    explicit Writer(const Contents &contents) : contents_(contents) {}

    // "Demo\Calculator" for ::Demo::Calculator.
    std::string qualified(int index) const
    {
        const Definition &d = contents_.at(index);
        std::string name = className(d.name);
        // Climbs the container chain to the root and applies className to each part, so a module
        // List that holds Item gives List_\Item. Namespaces, references and file paths all build
        // on this, which keeps them in step.
        return d.container == kNone ? name : qualified(d.container) + "\\" + name;
    }

    // The enclosing scope need not be a module: a struct Item inside interface Demo::Shop lands in
    // namespace Demo\Shop, which PHP lets coexist with the interface of that name. The result is
    // empty at top level, and header() then writes no namespace line.
    std::string namespaceOf(int index) const
    {
        const Definition &d = contents_.at(index);
        return d.container == kNone ? std::string() : qualified(d.container);
    }

    // Follows aliases, boxes and elements by recursion until it meets a kind with a PHP form of
    // its own. An index of kNone and the kinds without a case become mixed, so a stub can still be
    // written for them.
    PhpType type(int index) const
    {
        if (index == kNone)
            return {"mixed", "mixed"};
        const Definition &d = contents_.at(index);
        switch (d.kind) {
        case Kind::Alias:
        case Kind::ValueBox: {
            PhpType boxed = type(d.type);
            // An alias leaves no trace in the PHP type; its name can still show in the idlType
            // text beside it.
            if (d.kind == Kind::Alias)
                return boxed;
            // A boxed value may be absent, so null joins the content's type: a box of long is
            // ?int, a box of unsigned long long is int|string|null.
            return {nullable(boxed.native), nullable(boxed.doc)};
        }
        case Kind::Primitive:
            return primitive(d.primitive);
        case Kind::String:
        case Kind::Wstring:
        case Kind::Fixed:
            return {"string", "string"};
        case Kind::Enum: {
            std::string doc;
            // Labels RED and GREEN give 'RED'|'GREEN': the first gets just its quotes, later ones
            // a bar in front. With no labels the string stays empty and the docblock falls back to
            // plain string.
            for (const std::string &name : d.names)
                doc += (doc.empty() ? "'" : "|'") + name + "'";
            return {"string", doc.empty() ? "string" : doc};
        }
        case Kind::Sequence:
        case Kind::Array: {
            const Definition &element = contents_.at(d.type);
            // Only a sequence of octet itself is a byte string, not one of an alias.
            if (d.kind == Kind::Sequence && element.kind == Kind::Primitive &&
                element.primitive == CORBA::pk_octet)
                return {"string", "string"};
            // A native array cannot name its element type, so only the docblock does. Nesting
            // recurses: a sequence of sequences of long gives list<list<int>>.
            return {"array", "list<" + type(d.type).doc + ">"};
        }
        case Kind::Struct:
        case Kind::Exception:
            // The signature uses the common base class, the docblock the generated stub. Members
            // are not visited here, so a struct holding a sequence of itself cannot send type()
            // into endless recursion.
            return {"\\TessarinStruct", "\\" + qualified(index)};
        case Kind::Union:
            return {"\\TessarinUnion", "\\TessarinUnion"};
        case Kind::Interface:
        case Kind::AbstractInterface:
        case Kind::LocalInterface:
            // The intersection tells an analyser that the value has the methods of both
            // TessarinObject and the generated interface. The parentheses keep null outside it.
            return {"?\\TessarinObject", "(\\TessarinObject&\\" + qualified(index) + ")|null"};
        case Kind::Value:
            return {"?array", "array<string, mixed>|null"};
        default:
            return {"mixed", "mixed"};
        }
    }

    // Gives text for docblocks only. A definition with an absolute name prints that name and is
    // not expanded; an anonymous one is spelt out from its element type and bound.
    std::string idlType(int index) const
    {
        if (index == kNone)
            return "?";
        const Definition &d = contents_.at(index);
        if (!d.absoluteName.empty())
            return d.absoluteName;
        switch (d.kind) {
        case Kind::Primitive:
            return primitiveName(d.primitive);
        case Kind::String:
            return "string<" + std::to_string(d.bound) + ">";
        case Kind::Wstring:
            return "wstring<" + std::to_string(d.bound) + ">";
        case Kind::Sequence:
            // A bound of 0 means unbounded and is left out: octet with bound 16 gives
            // sequence<octet, 16>, with bound 0 sequence<octet>.
            return "sequence<" + idlType(d.type) +
                   (d.bound ? ", " + std::to_string(d.bound) : std::string()) + ">";
        case Kind::Array:
            return idlType(d.type) + "[" + std::to_string(d.bound) + "]";
        case Kind::Fixed:
            return "fixed<" + std::to_string(d.bound) + "," + std::to_string(d.scale) + ">";
        default:
            return "?";
        }
    }

    std::string interfaceFile(int index) const
    {
        const Definition &d = contents_.at(index);
        std::ostringstream out;
        header(out, index);
        // Sorted apart first because attributes belong in the docblock above the interface and
        // operations in its body, however the IDL mixes them. Other contents, such as nested
        // structs, get files of their own through collect.
        std::vector<int> attributes, operations;
        for (int i : d.contents) {
            if (contents_.at(i).kind == Kind::Attribute)
                attributes.push_back(i);
            else if (contents_.at(i).kind == Kind::Operation)
                operations.push_back(i);
        }
        out << "/**\n * IDL interface " << d.absoluteName << " (" << d.id << ").\n";
        out << " * A proxy's type for IDEs: @var \\TessarinObject&\\" << qualified(index)
            << "; a served class may implement it.\n";
        if (!attributes.empty())
            out << " *\n";
        for (int i : attributes) {
            const Definition &a = contents_.at(i);
            out << " * @property" << (a.flag ? "-read " : " ") << type(a.type).doc << " $"
                << variableName(a.name) << " " << idlType(a.type) << "\n";
        }
        out << " */\ninterface " << className(d.name);
        // The first base is introduced by extends and later ones by a comma, so an interface
        // without bases gets neither. The leading backslash makes each base fully qualified;
        // without it PHP would resolve the name inside the current namespace.
        const char *joiner = " extends ";
        for (int base : d.bases) {
            out << joiner << "\\" << qualified(base);
            joiner = ", ";
        }
        out << "\n{\n";
        bool first = true;
        for (int i : operations) {
            if (!first)
                out << "\n";
            first = false;
            operation(out, i);
        }
        out << "}\n";
        return out.str();
    }

    // Structs and exceptions share this form, since both are a list of members under a repository
    // id. The members appear only as @property tags, and the class is abstract, so PHP refuses to
    // instantiate it.
    std::string structFile(int index) const
    {
        const Definition &d = contents_.at(index);
        std::ostringstream out;
        header(out, index);
        const char *what = d.kind == Kind::Exception ? "exception" : "struct";
        out << "/**\n * IDL " << what << " " << d.absoluteName << " (" << d.id
            << "): a \\TessarinStruct of this repository id, members as properties.\n";
        if (d.kind == Kind::Exception)
            out << " * Raised, it arrives as a \\TessarinUserException (tessarin.Exceptions=1).\n";
        if (!d.members.empty())
            out << " *\n";
        for (const Member &m : d.members)
            out << " * @property " << type(m.type).doc << " $" << variableName(m.name) << " "
                << idlType(m.type) << "\n";
        out << " */\nabstract class " << className(d.name) << " extends \\TessarinStruct\n{\n";
        out << "    public const REPOSITORY_ID = " << literal(d.id) << ";\n}\n";
        return out.str();
    }

    // Walks depth first, with kNone standing for the root. A type declared inside an interface
    // gets a file in a folder named after that interface: Demo/Shop.php and Demo/Shop/Item.php.
    void collect(int container, std::map<std::string, std::string> &files) const
    {
        for (int i : contents_.contentsOf(container)) {
            const Definition &d = contents_.at(i);
            // emplace leaves an existing entry alone, so the first definition to claim a path
            // keeps it.
            if (d.isInterface())
                files.emplace(path(i), interfaceFile(i));
            else if (d.kind == Kind::Struct || d.kind == Kind::Exception)
                files.emplace(path(i), structFile(i));
            if (d.kind == Kind::Module || d.isInterface())
                collect(i, files);
        }
    }

private:
    // Borrowed, so the contents must outlive the Writer; phpStubs uses a temporary one that ends
    // with its single statement.
    const Contents &contents_;

    // Adds null at most once. PHP rejects ?mixed, because mixed includes null already, and it
    // rejects a question mark before a union, so int becomes ?int but int|string becomes
    // int|string|null.
    static std::string nullable(const std::string &t)
    {
        if (t == "mixed" || t.rfind("?", 0) == 0 || t.find("null") != std::string::npos)
            return t;
        return t.find('|') == std::string::npos ? "?" + t : t + "|null";
    }

    static PhpType primitive(CORBA::PrimitiveKind kind)
    {
        switch (kind) {
        case CORBA::pk_short:
        case CORBA::pk_long:
        case CORBA::pk_ushort:
        case CORBA::pk_ulong:
        // A char counts as a number here, like an octet, whereas wchar below is a string.
        case CORBA::pk_char:
        case CORBA::pk_octet:
        case CORBA::pk_longlong:
            return {"int", "int"};
        // The type reaches 18446744073709551615, while a 64-bit PHP int ends at
        // 9223372036854775807, hence the string alternative in both forms.
        case CORBA::pk_ulonglong:
            return {"int|string", "int|numeric-string"};
        case CORBA::pk_float:
        case CORBA::pk_double:
        case CORBA::pk_longdouble:
            return {"float", "float"};
        case CORBA::pk_boolean:
            return {"bool", "bool"};
        case CORBA::pk_string:
        case CORBA::pk_wstring:
        case CORBA::pk_wchar:
            return {"string", "string"};
        case CORBA::pk_objref:
            return {"?\\TessarinObject", "?\\TessarinObject"};
        case CORBA::pk_void:
            return {"void", "void"};
        case CORBA::pk_null:
            return {"null", "null"};
        case CORBA::pk_value_base:
            return {"?array", "array<string, mixed>|null"};
        default: // any, TypeCode, Principal
            return {"mixed", "mixed"};
        }
    }

    // Kinds without a case, pk_null among them, print as null.
    static std::string primitiveName(CORBA::PrimitiveKind kind)
    {
        switch (kind) {
        case CORBA::pk_short:
            return "short";
        case CORBA::pk_long:
            return "long";
        case CORBA::pk_ushort:
            return "unsigned short";
        case CORBA::pk_ulong:
            return "unsigned long";
        case CORBA::pk_float:
            return "float";
        case CORBA::pk_double:
            return "double";
        case CORBA::pk_boolean:
            return "boolean";
        case CORBA::pk_char:
            return "char";
        case CORBA::pk_octet:
            return "octet";
        case CORBA::pk_any:
            return "any";
        case CORBA::pk_TypeCode:
            return "TypeCode";
        case CORBA::pk_Principal:
            return "Principal";
        case CORBA::pk_string:
            return "string";
        case CORBA::pk_objref:
            return "Object";
        case CORBA::pk_longlong:
            return "long long";
        case CORBA::pk_ulonglong:
            return "unsigned long long";
        case CORBA::pk_longdouble:
            return "long double";
        case CORBA::pk_wchar:
            return "wchar";
        case CORBA::pk_wstring:
            return "wstring";
        case CORBA::pk_value_base:
            return "ValueBase";
        case CORBA::pk_void:
            return "void";
        default:
            return "null";
        }
    }

    // Inside single quotes PHP gives meaning to just the quote and the backslash, so escaping
    // these two suffices: a'b becomes 'a\'b'.
    static std::string literal(const std::string &text)
    {
        std::string out = "'";
        for (char c : text) {
            if (c == '\'' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "'";
    }

    // Built from qualified(), so the path includes any renaming: interface Demo::List is written
    // to Demo/List_.php.
    std::string path(int index) const
    {
        std::string file = qualified(index);
        std::replace(file.begin(), file.end(), '\\', '/');
        return file + ".php";
    }

    // Must be the first thing written to the stream, since PHP wants the namespace declaration
    // ahead of other code; comments may precede it.
    void header(std::ostringstream &out, int index) const
    {
        out << "<?php\n// Written by tessarin-ird --php-stubs from the IDL; regenerate, do not "
               "edit.\n\n";
        std::string space = namespaceOf(index);
        if (!space.empty())
            out << "namespace " << space << ";\n\n";
    }

    void operation(std::ostringstream &out, int index) const
    {
        const Definition &op = contents_.at(index);
        out << "    /**\n     * IDL: " << (op.flag ? "oneway " : "") << idlType(op.type) << " "
            << op.name << "(";
        for (std::size_t i = 0; i < op.params.size(); ++i) {
            const Param &p = op.params[i];
            out << (i ? ", " : "") << modeName(p.mode) << " " << idlType(p.type) << " " << p.name;
        }
        out << ")\n     *\n";
        for (const Param &p : op.params) {
            PhpType t = type(p.type);
            // What an out variable holds before the call does not matter, so it is accepted as
            // mixed; @param-out then tells the analyser which type it has afterwards.
            if (p.mode == CORBA::PARAM_OUT)
                out << "     * @param mixed $" << variableName(p.name) << " set to the out value\n"
                    << "     * @param-out " << t.doc << " $" << variableName(p.name) << "\n";
            else
                out << "     * @param " << t.doc << " $" << variableName(p.name) << "\n";
        }
        PhpType result = type(op.type);
        out << "     * @return " << result.doc << "\n";
        // The class PHP sees is the same for each declared exception; the IDL name and repository
        // id after it are plain description that tells them apart.
        for (int raised : op.raises)
            out << "     * @throws \\TessarinUserException " << contents_.at(raised).absoluteName
                << " (" << contents_.at(raised).id << ")\n";
        out << "     */\n    public function " << variableName(op.name) << "(";
        for (std::size_t i = 0; i < op.params.size(); ++i) {
            const Param &p = op.params[i];
            out << (i ? ", " : "");
            // The ampersand passes the variable by reference so that the call can write to it. An
            // inout parameter keeps its real type, because its value on entry is used too.
            if (p.mode == CORBA::PARAM_OUT)
                out << "mixed &$" << variableName(p.name);
            else
                out << type(p.type).native << (p.mode == CORBA::PARAM_INOUT ? " &$" : " $")
                    << variableName(p.name);
        }
        out << "): " << result.native << ";\n";
    }

    // A mode other than PARAM_OUT and PARAM_INOUT counts as in.
    static const char *modeName(int mode)
    {
        return mode == CORBA::PARAM_OUT ? "out" : mode == CORBA::PARAM_INOUT ? "inout" : "in";
    }
};

} // namespace

std::map<std::string, std::string> phpStubs(const Contents &contents)
{
    std::map<std::string, std::string> files;
    Writer(contents).collect(kNone, files);
    return files;
}

void writePhpStubs(const Contents &contents, const std::string &folder)
{
    namespace fs = std::filesystem;
    // The map is complete before the first file is opened, so a failure while rendering leaves the
    // folder untouched. Files written before a failed one stay.
    for (const auto &[relative, text] : phpStubs(contents)) {
        fs::path target = fs::path(folder) / relative;
        std::error_code error;
        // With an error_code this call does not throw for a file system error. If the folder could
        // not be made, opening the file fails too, and the check below reports it with the full
        // path.
        fs::create_directories(target.parent_path(), error);
        std::ofstream out(target, std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a full disk shows in the stream state tested next; the
        // destructor would lose that error silently.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + target.string());
    }
}

} // namespace tessarin::ird
