--TEST--
Reflection sees the declared signatures of the functions and constructors
--FILE--
<?php
foreach (["tessarin_run", "tessarin_string_to_object", "tessarin_object_to_string",
          "tessarin_is_valid", "tessarin_has_interface", "tessarin_set_exception",
          "tessarin_send", "tessarin_wait_all", "tessarin_wait_any", "tessarin_set_timeout",
          "tessarin_peer_certificate"] as $name) {
    $f = new ReflectionFunction($name);
    $params = array_map(fn ($p) => $p->getType() . ' $' . $p->getName()
                        . ($p->isDefaultValueAvailable() ? ' = ' . var_export($p->getDefaultValue(), true) : '')
                        . ($p->isPassedByReference() ? ' (by reference)' : '')
                        . ($p->isVariadic() ? ' (variadic)' : ''),
                        $f->getParameters());
    echo "$name(", implode(", ", $params), "): ", $f->getReturnType(), "\n";
}
foreach (["TessarinObject", "VavedObject", "TessarinStruct", "VavedStruct"] as $class) {
    $c = new ReflectionMethod($class, "__construct");
    echo "$class::__construct(", implode(", ", array_map(fn ($p) => $p->getType() . ' $' . $p->getName(),
         $c->getParameters())), ") requires ", $c->getNumberOfRequiredParameters(), "\n";
}
$request = new ReflectionClass("TessarinRequest");
echo $request->isFinal() ? "final " : "", "TessarinRequest:";
foreach ($request->getMethods() as $m)
    echo " ", implode(" ", Reflection::getModifierNames($m->getModifiers())), " ", $m->getName(), "(",
         implode(", ", array_map(fn ($p) => $p->getType() . ' $' . $p->getName(), $m->getParameters())),
         ")", $m->hasReturnType() ? ": " . $m->getReturnType() : "", ";";
echo "\n";
// Wrong calls still warn and return null, as before.
var_dump(tessarin_string_to_object());
?>
--EXPECTF--
tessarin_run(): void
tessarin_string_to_object(string $ior): ?TessarinObject
tessarin_object_to_string(TessarinObject $object): ?string
tessarin_is_valid(mixed $value): ?bool
tessarin_has_interface(string $repositoryId): ?bool
tessarin_set_exception(TessarinStruct $exception): void
tessarin_send(TessarinObject $proxy, string $operation, mixed $args (by reference) (variadic)): ?TessarinRequest
tessarin_wait_all(array $requests, ?int $milliseconds = NULL): bool
tessarin_wait_any(array $requests, ?int $milliseconds = NULL): string|int|null
tessarin_set_timeout(TessarinObject $proxy, int $milliseconds): bool
tessarin_peer_certificate(): ?array
TessarinObject::__construct(object|string $target, ?string $repositoryId, ?string $key) requires 1
VavedObject::__construct(object|string $target, ?string $repositoryId, ?string $key) requires 1
TessarinStruct::__construct(string $repositoryId) requires 1
VavedStruct::__construct(string $repositoryId) requires 1
final TessarinRequest: private __construct(); public wait(?int $milliseconds): mixed; public isReady(): bool;

Warning: Wrong parameter count for member function in %s on line %d
NULL
