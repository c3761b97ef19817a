--TEST--
Attributes of a served PHP object read and written through its own reference (tessarin.ServeAttributes)
--INI--
tessarin.ServeAttributes=1
--FILE--
<?php
$here = getenv("TESSARIN_SERVANT_PHP_DIR") ?: __DIR__;
require "$here/settings.inc";
$settings = new PhpSettings();
$served = new TessarinObject($settings, "IDL:ServantTest/Settings:1.0");
var_dump($served->level, $served->colour, $served->label, $served->values);
$served->level = 12;
$served->colour = "red";
$served->values = [9];
var_dump($settings->level, $settings->colour, $settings->values);
$served->label = "x";           // read-only: refused before any request
$broken = new TessarinObject(new BrokenSettings(), "IDL:ServantTest/Settings:1.0");
var_dump($broken->level);       // no such property
var_dump($broken->colour);      // does not convert
?>
--EXPECTF--
int(3)
string(5) "green"
string(14) "label of first"
array(3) {
  [0]=>
  int(1)
  [1]=>
  int(2)
  [2]=>
  int(3)
}
int(12)
string(3) "red"
array(1) {
  [0]=>
  int(9)
}

Warning: Property is read-only in %s on line %d
[TessarinObject::Invoke] BrokenSettings::__get() for operation "_get_level" of IDL:ServantTest/Settings:1.0: The served object has no property "level"

Warning: CORBA::SystemException: BAD_OPERATION (minor 0x5453000a, completed NO) in %s on line %d
NULL
[TessarinObject::Invoke] BrokenSettings::__get() for operation "_get_colour" of IDL:ServantTest/Settings:1.0: The property "colour" does not convert to the attribute's type: Type mismatch

Warning: CORBA::SystemException: BAD_PARAM (minor 0x5453000b, completed NO) in %s on line %d
NULL
