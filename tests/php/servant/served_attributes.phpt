--TEST--
Attributes of a served PHP object answered from its properties (tessarin.ServeAttributes), static stubs and Combat
--SKIPIF--
<?php if (!getenv("TESSARIN_SERVANT_CLIENT")) die("skip TESSARIN_SERVANT_CLIENT not set"); ?>
--FILE--
<?php
$here = getenv("TESSARIN_SERVANT_PHP_DIR") ?: __DIR__;
require "$here/peers.inc";
const SETTINGS = "IDL:ServantTest/Settings:1.0";
$reads = ["name", "serial", "level", "label", "colour", "origin", "values"];
$get = fn(...$names) => array_merge(...array_map(fn($n) => ["get", $n], $names));

echo "-- static stubs: read, write, read again, read-only\n";
$server = startServer("$here/serve_object.inc", ["tessarin.ServeAttributes" => 1], [], ["PhpSettings", SETTINGS]);
echo implode("\n", cppClient($server[1], array_merge($get(...$reads),
    ["set", "name", "second", "set", "level", "9", "set", "colour", "blue", "set", "origin", "5,6",
     "set", "values", "4,5", "set", "colour", "purple"],
    $get("name", "level", "colour", "origin", "values", "label"),
    ["set", "serial", "3", "set", "label", "x"]))), "\n";
[, , $err] = stopServer($server);
echo $err;

echo "-- Combat\n";
$server = startServer("$here/serve_object.inc", ["tessarin.ServeAttributes" => 1], [], ["PhpSettings", SETTINGS]);
echo implode("\n", combatClient($server[1], array_merge($reads,
    ["name third", "level -1", "colour red", "origin {x 7 y 8}", "values {}"],
    ["name", "level", "colour", "origin", "values"]))), "\n";
stopServer($server);

echo "-- missing and unconvertible properties\n";
$server = startServer("$here/serve_object.inc", ["tessarin.ServeAttributes" => 1], [], ["BrokenSettings", SETTINGS]);
echo implode("\n", cppClient($server[1], array_merge($get("level", "colour", "origin", "values", "name"),
    ["set", "level", "1"]))), "\n";
echo implode("\n", combatClient($server[1], ["level", "colour"])), "\n";
[, , $err] = stopServer($server);
echo $err;

echo "-- the setting off\n";
$server = startServer("$here/serve_object.inc", [], [], ["PhpSettings", SETTINGS]);
echo implode("\n", cppClient($server[1], ["get", "level", "set", "level", "1"])), "\n";
echo implode("\n", combatClient($server[1], ["name"])), "\n";
[, , $err] = stopServer($server);
echo $err;
?>
--EXPECT--
-- static stubs: read, write, read again, read-only
get name=first
get serial=7
get level=3
get label=label of first
get colour=green
get origin=1,2
get values=1,2,3
set name ok
set level ok
set colour ok
set origin ok
set values ok
set system MARSHAL minor=0x4154001a completed=1
get name=second
get level=9
get colour=blue
get origin=5,6
get values=4,5
get label=label of second
set system BAD_OPERATION minor=0x54530009 completed=1
set system BAD_OPERATION minor=0x54530009 completed=1
[TessarinImplementation::invoke] Exception
[TessarinObject::Invoke] PhpSettings::__set() for operation "_set_serial" of IDL:ServantTest/Settings:1.0: Attribute "serial" is read-only
[TessarinObject::Invoke] PhpSettings::__set() for operation "_set_label" of IDL:ServantTest/Settings:1.0: Attribute "label" is read-only
-- Combat
name: result first
serial: result 7
level: result 3
label: result label of first
colour: result green
origin: result x 1 y 2
values: result 1 2 3
name third: ok
level -1: ok
colour red: ok
origin {x 7 y 8}: ok
values {}: ok
name: result third
level: result -1
colour: result red
origin: result x 7 y 8
values: ok
-- missing and unconvertible properties
get system BAD_OPERATION minor=0x5453000a completed=1
get system BAD_PARAM minor=0x5453000b completed=1
get system BAD_PARAM minor=0x5453000b completed=1
get system BAD_PARAM minor=0x5453000b completed=1
get name=broken
set system BAD_OPERATION minor=0x5453000a completed=1
level: IDL:omg.org/CORBA/BAD_OPERATION:1.0 COMPLETED_NO
colour: IDL:omg.org/CORBA/BAD_PARAM:1.0 COMPLETED_NO
[TessarinObject::Invoke] BrokenSettings::__get() for operation "_get_level" of IDL:ServantTest/Settings:1.0: The served object has no property "level"
[TessarinObject::Invoke] BrokenSettings::__get() for operation "_get_colour" of IDL:ServantTest/Settings:1.0: The property "colour" does not convert to the attribute's type: Type mismatch
[TessarinObject::Invoke] BrokenSettings::__get() for operation "_get_origin" of IDL:ServantTest/Settings:1.0: The property "origin" does not convert to the attribute's type: Type mismatch
[TessarinObject::Invoke] BrokenSettings::__get() for operation "_get_values" of IDL:ServantTest/Settings:1.0: The property "values" does not convert to the attribute's type: Type mismatch
[TessarinObject::Invoke] BrokenSettings::__set() for operation "_set_level" of IDL:ServantTest/Settings:1.0: The served object has no property "level"
[TessarinObject::Invoke] BrokenSettings::__get() for operation "_get_level" of IDL:ServantTest/Settings:1.0: The served object has no property "level"
[TessarinObject::Invoke] BrokenSettings::__get() for operation "_get_colour" of IDL:ServantTest/Settings:1.0: The property "colour" does not convert to the attribute's type: Type mismatch
-- the setting off
get system NO_IMPLEMENT minor=0x54530001 completed=1
set system NO_IMPLEMENT minor=0x54530002 completed=1
name: IDL:omg.org/CORBA/NO_IMPLEMENT:1.0 COMPLETED_NO
Getting properties from PHP is not implemented yet.
[TessarinObject::Invoke] PhpSettings::__get() for operation "_get_level" of IDL:ServantTest/Settings:1.0: attributes are not served; set tessarin.ServeAttributes=1 to answer them from the object's properties
Setting properties in PHP is not implemented yet.
[TessarinObject::Invoke] PhpSettings::__set() for operation "_set_level" of IDL:ServantTest/Settings:1.0: attributes are not served; set tessarin.ServeAttributes=1 to answer them from the object's properties
Getting properties from PHP is not implemented yet.
[TessarinObject::Invoke] PhpSettings::__get() for operation "_get_name" of IDL:ServantTest/Settings:1.0: attributes are not served; set tessarin.ServeAttributes=1 to answer them from the object's properties
