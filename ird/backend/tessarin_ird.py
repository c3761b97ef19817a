# omniidl back end of tessarin-ird: writes the definitions of the parsed IDL
# as a description file that the repository server loads.
#
#   omniidl -p <this dir> -btessarin_ird -Wbout=FILE [-I...] a.idl b.idl ...
#
# omniidl runs this back end once per file in the same process, so the
# definitions of all files (and of everything they include) are gathered by
# repository id and written once, when omniidl has parsed every file.
#
# Format: a header line "tessarin-ird 1 COUNT", then one line per
# definition, fields separated by tabs, text fields escaped (\\ \t \n):
#   INDEX KIND CONTAINER NAME ID VERSION FIELD...
# CONTAINER is the index of the enclosing definition, -1 for the repository
# (and for anonymous types). Type fields are definition indexes. Lines come
# in declaration order, so a container lists its contents in that order.

import atexit
import sys

from omniidl import idlast, idltype

usage_string = """\
  -Wbout=FILE     write the description to FILE (default: standard output)"""

_PRIMITIVES = {
    idltype.tk_null: "null", idltype.tk_void: "void", idltype.tk_short: "short",
    idltype.tk_long: "long", idltype.tk_ushort: "ushort", idltype.tk_ulong: "ulong",
    idltype.tk_float: "float", idltype.tk_double: "double",
    idltype.tk_boolean: "boolean", idltype.tk_char: "char", idltype.tk_octet: "octet",
    idltype.tk_any: "any", idltype.tk_TypeCode: "TypeCode",
    idltype.tk_Principal: "Principal", idltype.tk_longlong: "longlong",
    idltype.tk_ulonglong: "ulonglong", idltype.tk_longdouble: "longdouble",
    idltype.tk_wchar: "wchar",
}


def _escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def _version(repo_id):
    if repo_id.startswith("IDL:") and repo_id.count(":") >= 2:
        return repo_id.rsplit(":", 1)[1]
    return ""


def _base(decl):
    # a base named through a typedef is the interface the typedef names
    full = decl.fullDecl()
    return full if full is not None else decl


class Error(Exception):
    pass


class Description:
    """Every definition seen so far, by index."""

    def __init__(self):
        self.lines = []          # declaration order
        self.count = 0
        self.by_id = {}          # repository id -> index
        self.defined = set()     # indexes that have their own line
        self.forwards = {}       # index -> kind, for declared-only interfaces
        self.anonymous = {}      # structural key -> index

    def index_of(self, repo_id):
        index = self.by_id.get(repo_id)
        if index is None:
            index = self.count
            self.count += 1
            self.by_id[repo_id] = index
        return index

    def add(self, index, kind, container, name, repo_id, fields):
        self.defined.add(index)
        self.forwards.pop(index, None)
        head = [str(index), kind, str(container), _escape(name), _escape(repo_id),
                _escape(_version(repo_id))]
        self.lines.append("\t".join(head + [str(f) for f in fields]))

    def add_named(self, decl, kind, container, fields):
        index = self.index_of(decl.repoId())
        self.add(index, kind, container, decl.identifier(), decl.repoId(), fields)
        return index

    def anonymous_type(self, key, kind, fields):
        index = self.anonymous.get(key)
        if index is None:
            index = self.count
            self.count += 1
            self.anonymous[key] = index
            self.add(index, kind, -1, "", "", fields)
        return index

    def write(self, out):
        for index, (kind, decl) in sorted(self.forwards.items()):
            self.add(index, kind, decl[0], decl[1], decl[2], [""])
        out.write("tessarin-ird 1 %d\n" % self.count)
        out.write("\n".join(self.lines))
        out.write("\n")


_description = Description()
_output = [None]


class Walker:
    def __init__(self, d):
        self.d = d

    # ---- types --------------------------------------------------------

    def type_index(self, t, sizes=None):
        if sizes:
            inner = self.type_index(t, sizes[1:])
            return self.d.anonymous_type(("array", sizes[0], inner), "array",
                                         [sizes[0], inner])
        kind = t.kind()
        if kind in _PRIMITIVES:
            return self.primitive(_PRIMITIVES[kind])
        if isinstance(t, idltype.String):
            if t.bound() == 0:
                return self.primitive("string")
            return self.d.anonymous_type(("string", t.bound()), "string", [t.bound()])
        if isinstance(t, idltype.WString):
            if t.bound() == 0:
                return self.primitive("wstring")
            return self.d.anonymous_type(("wstring", t.bound()), "wstring", [t.bound()])
        if isinstance(t, idltype.Sequence):
            element = self.type_index(t.seqType())
            return self.d.anonymous_type(("sequence", t.bound(), element), "sequence",
                                         [t.bound(), element])
        if isinstance(t, idltype.Fixed):
            return self.d.anonymous_type(("fixed", t.digits(), t.scale()), "fixed",
                                         [t.digits(), t.scale()])
        if isinstance(t, idltype.Declared):
            decl = t.decl()
            if decl.builtIn():
                if kind == idltype.tk_objref:
                    return self.primitive("objref")
                if kind == idltype.tk_value:
                    return self.primitive("value_base")
                raise Error("unsupported built-in type " + "::".join(t.scopedName()))
            # decl.repoId(): a typedef stays an alias, a forward is its interface
            return self.d.index_of(decl.repoId())
        raise Error("unsupported type kind %d" % kind)

    def primitive(self, name):
        return self.d.anonymous_type(("primitive", name), "primitive", [name])

    # ---- definitions --------------------------------------------------

    def declarations(self, decls, container):
        for decl in decls:
            self.declaration(decl, container)

    def declaration(self, decl, container):
        handler = getattr(self, "visit" + type(decl).__name__, None)
        if handler is None:
            raise Error("%s:%d: unsupported declaration %s"
                        % (decl.file(), decl.line(), type(decl).__name__))
        handler(decl, container)

    def already_defined(self, decl):
        index = self.d.by_id.get(decl.repoId())
        return index is not None and index in self.d.defined

    def visitModule(self, m, container):
        if self.already_defined(m):
            index = self.d.by_id[m.repoId()]
        else:
            index = self.d.add_named(m, "module", container, [])
        self.declarations(m.definitions(), index)

    def visitInterface(self, i, container):
        if self.already_defined(i):
            return
        kind = "abstract_interface" if i.abstract() else (
            "local_interface" if i.local() else "interface")
        bases = ",".join(str(self.d.index_of(_base(b).repoId())) for b in i.inherits())
        index = self.d.add_named(i, kind, container, [bases])
        self.declarations(i.contents(), index)

    def visitForward(self, f, container):
        index = self.d.index_of(f.repoId())
        if index not in self.d.defined and index not in self.d.forwards:
            kind = "abstract_interface" if f.abstract() else (
                "local_interface" if f.local() else "interface")
            self.d.forwards[index] = (kind, (container, f.identifier(), f.repoId()))

    def visitStructForward(self, f, container):
        pass

    def visitUnionForward(self, f, container):
        pass

    def visitValueForward(self, f, container):
        pass

    def constructed(self, holder, container):
        if holder.constrType():
            t = holder.memberType() if hasattr(holder, "memberType") else (
                holder.caseType() if hasattr(holder, "caseType") else (
                    holder.aliasType() if hasattr(holder, "aliasType") else
                    holder.switchType()))
            self.declaration(t.decl(), container)

    def members(self, decl, index):
        result = []
        for m in decl.members():
            self.constructed(m, index)
            for dcl in m.declarators():
                result.append("%s:%d" % (dcl.identifier(),
                                         self.type_index(m.memberType(), dcl.sizes())))
        return ",".join(result)

    def visitStruct(self, s, container):
        if self.already_defined(s):
            return
        index = self.d.index_of(s.repoId())
        # The struct's line comes before nested definitions' lines so that
        # contents keep declaration order; its members are known after them.
        position = len(self.d.lines)
        self.d.add_named(s, "struct", container, [""])
        self.d.lines[position] += self.members(s, index)

    def visitException(self, e, container):
        if self.already_defined(e):
            return
        index = self.d.index_of(e.repoId())
        position = len(self.d.lines)
        self.d.add_named(e, "exception", container, [""])
        self.d.lines[position] += self.members(e, index)

    def label(self, label):
        if label.default():
            return "*"
        value = label.value()
        if isinstance(value, idlast.Enumerator):
            return str(value.value())
        if isinstance(value, bool):
            return "1" if value else "0"
        if isinstance(value, str):
            return str(ord(value))
        return str(int(value))

    def visitUnion(self, u, container):
        if self.already_defined(u):
            return
        index = self.d.index_of(u.repoId())
        position = len(self.d.lines)
        self.d.add_named(u, "union", container, ["", ""])
        if u.constrType():
            self.declaration(u.switchType().decl(), index)
        discriminator = self.type_index(u.switchType())
        members = []
        for case in u.cases():
            self.constructed(case, index)
            dcl = case.declarator()
            t = self.type_index(case.caseType(), dcl.sizes())
            for label in case.labels():
                members.append("%s:%d:%s" % (dcl.identifier(), t, self.label(label)))
        line = self.d.lines[position].rsplit("\t", 2)[0]
        self.d.lines[position] = "%s\t%d\t%s" % (line, discriminator, ",".join(members))

    def visitEnum(self, e, container):
        if self.already_defined(e):
            return
        self.d.add_named(e, "enum", container,
                         [",".join(x.identifier() for x in e.enumerators())])

    def visitTypedef(self, t, container):
        if t.constrType():
            self.declaration(t.aliasType().decl(), container)
        for dcl in t.declarators():
            if self.already_defined(dcl):
                continue
            self.d.add_named(dcl, "alias", container, [self.type_index(t.aliasType(), dcl.sizes())])

    def visitNative(self, n, container):
        if not self.already_defined(n):
            self.d.add_named(n, "native", container, [])

    def visitConst(self, c, container):
        if self.already_defined(c):
            return
        value = self.constant(c)
        t = c.constType()
        if isinstance(t, idltype.Fixed) and t.digits() == 0:
            # "const fixed F = 1.50d;" takes its digits and scale from the value
            whole, _, fraction = value.lstrip("-+").partition(".")
            digits = max(len(whole.lstrip("0") + fraction), 1)
            index = self.d.anonymous_type(("fixed", digits, len(fraction)), "fixed",
                                          [digits, len(fraction)])
        else:
            index = self.type_index(t)
        self.d.add_named(c, "constant", container, [index, _escape(value)])

    def constant(self, c):
        value = c.value()
        kind = c.constKind()
        if isinstance(value, idlast.Enumerator):
            return str(value.value())
        if kind == idltype.tk_boolean:
            return "1" if value else "0"
        if kind == idltype.tk_char:
            return str(ord(value))
        if kind == idltype.tk_wchar:
            return str(value if isinstance(value, int) else ord(value))
        if kind == idltype.tk_wstring:
            if isinstance(value, (list, tuple)):
                return ",".join(str(v) for v in value)
            return ",".join(str(ord(ch)) for ch in value)
        if kind in (idltype.tk_float, idltype.tk_double, idltype.tk_longdouble):
            return repr(float(value))
        return str(value)

    def visitOperation(self, o, container):
        if self.already_defined(o):
            return
        params = ",".join("%d:%s:%d" % (p.direction(), p.identifier(),
                                        self.type_index(p.paramType()))
                          for p in o.parameters())
        raises = ",".join(str(self.d.index_of(e.repoId())) for e in o.raises())
        self.d.add_named(o, "operation", container,
                         [self.type_index(o.returnType()), 1 if o.oneway() else 0,
                          params, raises, ",".join(_escape(x) for x in o.contexts())])

    def visitAttribute(self, a, container):
        t = self.type_index(a.attrType())
        for dcl in a.declarators():
            if not self.already_defined(dcl):
                self.d.add_named(dcl, "attribute", container, [t, 1 if a.readonly() else 0])

    def visitValueBox(self, v, container):
        if self.already_defined(v):
            return
        if v.constrType():
            self.declaration(v.boxedType().decl(), container)
        self.d.add_named(v, "value_box", container, [self.type_index(v.boxedType())])

    def value_like(self, v, container, abstract, custom, truncatable):
        if self.already_defined(v):
            return
        index = self.d.index_of(v.repoId())
        inherits = [self.d.index_of(_base(b).repoId()) for b in v.inherits()]
        supports = ",".join(str(self.d.index_of(_base(s).repoId())) for s in v.supports())
        position = len(self.d.lines)
        self.d.add_named(v, "value", container, [""])
        states = []
        for decl in v.contents():
            if isinstance(decl, idlast.StateMember):
                self.constructed(decl, index)
                for dcl in decl.declarators():
                    states.append("%d:%s:%d" % (decl.memberAccess(), dcl.identifier(),
                                                self.type_index(decl.memberType(), dcl.sizes())))
            elif isinstance(decl, idlast.Factory):
                continue
            else:
                self.declaration(decl, index)
        # concrete base first, then abstract bases (which CORBA keeps apart)
        fields = [1 if abstract else 0, 1 if custom else 0, 1 if truncatable else 0,
                  ",".join(str(i) for i in inherits), supports, ",".join(states)]
        self.d.lines[position] += "\t".join(str(f) for f in fields)

    def visitValue(self, v, container):
        self.value_like(v, container, False, v.custom(), v.truncatable())

    def visitValueAbs(self, v, container):
        self.value_like(v, container, True, False, False)


def run(tree, args):
    for arg in args:
        if arg.startswith("out="):
            _output[0] = arg[4:]
    try:
        Walker(_description).declarations(tree.declarations(), -1)
    except Error as e:
        sys.stderr.write("tessarin-ird: %s\n" % e)
        sys.exit(1)
    if not getattr(run, "registered", False):
        run.registered = True
        atexit.register(_finish)


def _finish():
    if _output[0] is None:
        _description.write(sys.stdout)
        return
    with open(_output[0], "w") as out:
        _description.write(out)
