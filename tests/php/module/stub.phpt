--TEST--
The stub declares what the extension registers: every function, class, constant and method, with its signature
--FILE--
<?php
function type(?ReflectionType $t): string
{
    if ($t === null)
        return "";
    $parts = $t instanceof ReflectionUnionType ? array_map("strval", $t->getTypes()) : [ltrim($t, "?")];
    if ($t->allowsNull() && !in_array("mixed", $parts) && !in_array("null", $parts))
        $parts[] = "null";
    sort($parts);
    return implode("|", $parts);
}
function signature(ReflectionFunctionAbstract $f): string
{
    $params = [];
    foreach ($f->getParameters() as $p) {
        preg_match('/ = (.*) \]$/', (string)$p, $default);
        $params[] = trim(type($p->getType()) . " " . ($p->isPassedByReference() ? "&" : "")
                         . ($p->isVariadic() ? "..." : "") . "$" . $p->getName()
                         . (isset($default[1]) ? " = " . $default[1] : ""));
    }
    $modifiers = $f instanceof ReflectionMethod ? implode(" ", Reflection::getModifierNames($f->getModifiers())) . " " : "";
    return $modifiers . "function " . $f->getName() . "(" . implode(", ", $params) . ")"
        . ($f->hasReturnType() ? ": " . type($f->getReturnType()) : "");
}
$registered = [];
$ext = new ReflectionExtension("tessarin");
foreach ($ext->getFunctions() as $f)
    $registered[] = signature($f);
foreach ($ext->getClasses() as $c) {
    $registered[] = ($c->isFinal() ? "final " : "") . "class " . $c->getName()
        . ($c->getParentClass() ? " extends " . $c->getParentClass()->getName() : "");
    foreach ($c->getReflectionConstants() as $k)
        if ($k->getDeclaringClass() == $c)
            $registered[] = $c->getName() . ": public const " . $k->getName() . " = " . var_export($k->getValue(), true);
    foreach ($c->getMethods() as $m)
        if ($m->getDeclaringClass() == $c)
            $registered[] = $c->getName() . ": " . signature($m);
}

// The stub's declarations, read from its text: comments and bodies dropped,
// types in the order reflection gives them.
$code = preg_replace(['~/\*.*?\*/~s', '~//[^\n]*~', '~\{\s*\}~'], "", file_get_contents(get_cfg_var("tessarin_test.stub")));
$declared = [];
$class = null;
foreach (preg_split('/[;{}\n]+/', $code) as $line) {
    $line = trim(preg_replace('/\s+/', " ", $line));
    if ($line === "" || $line === "<?php")
        continue;
    if (preg_match('/^(final )?class (\w+)/', $line, $m)) {
        $class = $m[2];
        $declared[] = $line;
        continue;
    }
    $line = preg_replace_callback('/(\??)([\w|]+)( &?(\.\.\.)?\$|\)?$)/', function ($m) {
        if ($m[2] === "function" || $m[2] === "const")
            return $m[0];
        $parts = explode("|", $m[2]);
        if ($m[1] && $m[2] !== "mixed")
            $parts[] = "null";
        sort($parts);
        return implode("|", $parts) . $m[3];
    }, $line);
    $declared[] = str_starts_with($line, "function ") ? $line : "$class: $line";
}
sort($registered);
sort($declared);
echo "registered, not in the stub:\n", implode("\n", array_diff($registered, $declared)), "\n";
echo "in the stub, not registered:\n", implode("\n", array_diff($declared, $registered)), "\n";
echo count($declared), " declarations\n";
?>
--EXPECTF--
registered, not in the stub:

in the stub, not registered:

%d declarations
