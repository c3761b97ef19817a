<?php
// The tessarin extension as PHP sees it: the signatures that reflection,
// `php --re tessarin` and IDEs show; tessarin_arginfo.h is generated from it. A
// function called wrongly warns and returns null, as PHP 7 style internal
// functions do. Settings: see README.md.

/** Serves requests for this script's served objects until SIGTERM, SIGINT, SIGQUIT or an ORB shutdown. */
function tessarin_run(): void {}

/** The stringified reference (IOR) of a proxy or a served object. */
function tessarin_object_to_string(TessarinObject $object): ?string {}

/** A proxy for a stringified reference: IOR:..., corbaloc:... or corbaname:... */
function tessarin_string_to_object(string $ior): ?TessarinObject {}

/** Whether the value is an object bound to a live native object of this request. */
function tessarin_is_valid(mixed $value): ?bool {}

/** Whether the Interface Repository knows an interface of this repository id. */
function tessarin_has_interface(string $repositoryId): ?bool {}

/** Inside a served method: the CORBA user exception the reply carries. */
function tessarin_set_exception(TessarinStruct $exception): void {}

/**
 * Sends the request for an operation and returns at once; out and inout
 * values reach the variables passed when the request is waited for. Null
 * (and a warning) when the request cannot be made.
 *
 * @prefer-ref $args
 */
function tessarin_send(TessarinObject $proxy, string $operation, mixed &...$args): ?TessarinRequest {}

/** Waits until every request has its reply (true), or the time is up (false); null waits for ever. */
function tessarin_wait_all(array $requests, ?int $milliseconds = null): bool {}

/** Waits for the first reply: the key of that request, or null when the time is up. */
function tessarin_wait_any(array $requests, ?int $milliseconds = null): int|string|null {}

/** Calls and requests through this proxy end with TIMEOUT after that long (0: the setting's default). */
function tessarin_set_timeout(TessarinObject $proxy, int $milliseconds): bool {}

/**
 * Calls $hook(string $operation, string $typeId, array &$contexts) before
 * each request this script sends; what it adds to $contexts (context id =>
 * bytes) goes with the request. A hook that throws fails that call. Null
 * unregisters; the hook lasts until the end of the request.
 */
function tessarin_on_request(?callable $hook): void {}

/**
 * Calls $hook(array $event) after each call this script makes, with the
 * keys operation, target, duration (seconds), outcome ("success", "user
 * exception" or "system exception"), exception (its repository id or name,
 * else null) and minor. Null unregisters; the hook lasts until the end of
 * the request.
 */
function tessarin_on_reply(?callable $hook): void {}

/** Inside a served method: the bytes of that service context of the request, or null. */
function tessarin_request_context(int $id): ?string {}

/**
 * A CORBA object: a proxy (new TessarinObject($ior)) or one of the script's
 * objects served under a repository id (new TessarinObject($object, $id)).
 * Every other method call is a request for the operation of that name (its
 * arguments by reference, so out and inout values reach the caller's
 * variables); property reads and writes are attribute requests.
 */
class TessarinObject
{
    public function __construct(object|string $target, ?string $repositoryId = null, ?string $key = null) {}
    public function __serialize(): array {}
    public function __unserialize(array $data): void {}
    /** The request for an operation, its arguments by value. */
    public function __call(string $name, array $arguments): mixed {}
    /** Reads an attribute. */
    public function __get(string $name): mixed {}
    /** Writes an attribute. */
    public function __set(string $name, mixed $value): void {}
}

/** The same class under its old name. */
class VavedObject extends TessarinObject
{
    public function __construct(object|string $target, ?string $repositoryId = null, ?string $key = null) {}
    public function __serialize(): array {}
    public function __unserialize(array $data): void {}
}

/** A struct or exception value of the IDL type of a repository id; its members are properties. */
class TessarinStruct
{
    public function __construct(string $repositoryId) {}
    public function __serialize(): array {}
    public function __unserialize(array $data): void {}
    /** The struct var_export() shows: RepositoryId and the members. */
    public static function __set_state(array $properties): static {}
}

/** The same class under its old name. */
class VavedStruct extends TessarinStruct
{
    public function __construct(string $repositoryId) {}
    public function __serialize(): array {}
    public function __unserialize(array $data): void {}
    public static function __set_state(array $properties): static {}
}

/** A value of an IDL union: its discriminator _d and its value _v (or the active member's name). */
class TessarinUnion
{
    public function __construct(string $repositoryId, mixed $discriminator = null, mixed $value = null) {}
    public function __serialize(): array {}
    public function __unserialize(array $data): void {}
}

/** A value for an IDL any: value, and type, the IDL type name it goes out as (null: from the value). */
class TessarinAny
{
    public function __construct(mixed $value, ?string $type = null) {}
    public function __serialize(): array {}
    public function __unserialize(array $data): void {}
}

/** A CORBA exception a call raised (tessarin.Exceptions=1). */
class TessarinException extends Exception
{
    /**
     * What the failure concerned, where it applies: "operation" (the IDL
     * operation; _get_NAME or _set_NAME for an attribute), "target" (the
     * object: "id", its type id, and "address", "host:port"), "repository"
     * (where the definitions were looked for).
     * @return array{operation?: string, target?: array{id?: string, address?: string}, repository?: string}
     */
    public function getContext(): array {}
}

/** A CORBA system exception: its name, minor code and completion status. */
class TessarinSystemException extends TessarinException
{
    /** @var int */
    public const COMPLETED_YES = 0;
    /** @var int */
    public const COMPLETED_NO = 1;
    /** @var int */
    public const COMPLETED_MAYBE = 2;

    /** The exception's name, e.g. "TRANSIENT". */
    public function getName(): string {}
    public function getMinor(): int {}
    /** One of the COMPLETED_ constants. */
    public function getCompleted(): int {}
}

/** A CORBA user exception: its repository id and members. */
class TessarinUserException extends TessarinException
{
    public function __construct(string $repositoryId, array $members = [], string $message = "") {}
    public function getRepositoryId(): string {}
    public function getMembers(): array {}
}

/** A request that tessarin_send sent; final, made only by tessarin_send. */
final class TessarinRequest
{
    private function __construct() {}
    /**
     * The result, once the reply is there (the same at every wait); null and
     * a warning (or an exception) on failure, or when the time is up, after
     * which the request can be waited for again.
     */
    public function wait(?int $milliseconds = null): mixed {}
    /** Whether the reply is there, without waiting. */
    public function isReady(): bool {}
}
