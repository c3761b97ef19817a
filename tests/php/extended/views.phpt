--TEST--
Debug views of unions and anys, received from the peer and made in PHP: var_dump, print_r, var_export, json_encode, get_object_vars, (array); serialised and back
--INI--
tessarin.ExtendedTypes=1
--FILE--
<?php
$p = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/extended.ior")));
$choice = new TessarinUnion("IDL:Extended/Choice:1.0", 2, "two");
$rows = [
    "union from the peer" => $p->echoChoice($choice),
    "union, default member" => new TessarinUnion("IDL:Extended/ByColor:1.0", 2, 2.5),
    "union, no member selected" => new TessarinUnion("IDL:Extended/ByBool:1.0", false),
    "any, type given" => new TessarinAny(5, "long long"),
    "any, type inferred" => new TessarinAny([1, 2]),
    "any holding a union" => new TessarinAny($choice),
];
foreach ($rows as $what => $value) {
    echo "-- $what\n";
    var_dump($value);
    echo print_r($value, true), "\n";
    var_export($value);
    echo "\n", json_encode($value), "\n";
    echo json_encode(get_object_vars($value)), " ", json_encode((array)$value), "\n";
    $back = unserialize(serialize($value));
    echo get_class($back), " ", json_encode($back) === json_encode($value) ? "the same" : "DIFFERS: " . json_encode($back), "\n";
}
// The any a peer gets from a woken-up wrapper keeps its type.
var_dump($p->showAny(unserialize(serialize(new TessarinAny(5, "long long")))));
?>
--EXPECTF--
-- union from the peer
object(TessarinUnion)#%d (4) {
  ["RepositoryId"]=>
  string(23) "IDL:Extended/Choice:1.0"
  ["Discriminator"]=>
  int(2)
  ["Member"]=>
  string(4) "text"
  ["Value"]=>
  string(3) "two"
}
TessarinUnion Object
(
    [RepositoryId] => IDL:Extended/Choice:1.0
    [Discriminator] => 2
    [Member] => text
    [Value] => two
)

\TessarinUnion::__set_state(array(
   'RepositoryId' => 'IDL:Extended/Choice:1.0',
   'Discriminator' => 2,
   'Member' => 'text',
   'Value' => 'two',
))
{"RepositoryId":"IDL:Extended\/Choice:1.0","Discriminator":2,"Member":"text","Value":"two"}
{"RepositoryId":"IDL:Extended\/Choice:1.0","Discriminator":2,"Member":"text","Value":"two"} {"RepositoryId":"IDL:Extended\/Choice:1.0","Discriminator":2,"Member":"text","Value":"two"}
TessarinUnion the same
-- union, default member
object(TessarinUnion)#%d (4) {
  ["RepositoryId"]=>
  string(24) "IDL:Extended/ByColor:1.0"
  ["Discriminator"]=>
  string(4) "blue"
  ["Member"]=>
  string(5) "other"
  ["Value"]=>
  float(2.5)
}
TessarinUnion Object
(
    [RepositoryId] => IDL:Extended/ByColor:1.0
    [Discriminator] => blue
    [Member] => other
    [Value] => 2.5
)

\TessarinUnion::__set_state(array(
   'RepositoryId' => 'IDL:Extended/ByColor:1.0',
   'Discriminator' => 'blue',
   'Member' => 'other',
   'Value' => 2.5,
))
{"RepositoryId":"IDL:Extended\/ByColor:1.0","Discriminator":"blue","Member":"other","Value":2.5}
{"RepositoryId":"IDL:Extended\/ByColor:1.0","Discriminator":"blue","Member":"other","Value":2.5} {"RepositoryId":"IDL:Extended\/ByColor:1.0","Discriminator":"blue","Member":"other","Value":2.5}
TessarinUnion the same
-- union, no member selected
object(TessarinUnion)#%d (4) {
  ["RepositoryId"]=>
  string(23) "IDL:Extended/ByBool:1.0"
  ["Discriminator"]=>
  bool(false)
  ["Member"]=>
  NULL
  ["Value"]=>
  NULL
}
TessarinUnion Object
(
    [RepositoryId] => IDL:Extended/ByBool:1.0
    [Discriminator] => 
    [Member] => 
    [Value] => 
)

\TessarinUnion::__set_state(array(
   'RepositoryId' => 'IDL:Extended/ByBool:1.0',
   'Discriminator' => false,
   'Member' => NULL,
   'Value' => NULL,
))
{"RepositoryId":"IDL:Extended\/ByBool:1.0","Discriminator":false,"Member":null,"Value":null}
{"RepositoryId":"IDL:Extended\/ByBool:1.0","Discriminator":false,"Member":null,"Value":null} {"RepositoryId":"IDL:Extended\/ByBool:1.0","Discriminator":false,"Member":null,"Value":null}
TessarinUnion the same
-- any, type given
object(TessarinAny)#%d (2) {
  ["Type"]=>
  string(9) "long long"
  ["Value"]=>
  int(5)
}
TessarinAny Object
(
    [Type] => long long
    [Value] => 5
)

\TessarinAny::__set_state(array(
   'Type' => 'long long',
   'Value' => 5,
))
{"Type":"long long","Value":5}
{"Type":"long long","Value":5} {"Type":"long long","Value":5}
TessarinAny the same
-- any, type inferred
object(TessarinAny)#%d (2) {
  ["Type"]=>
  string(14) "sequence<long>"
  ["Value"]=>
  array(2) {
    [0]=>
    int(1)
    [1]=>
    int(2)
  }
}
TessarinAny Object
(
    [Type] => sequence<long>
    [Value] => Array
        (
            [0] => 1
            [1] => 2
        )

)

\TessarinAny::__set_state(array(
   'Type' => 'sequence<long>',
   'Value' => 
  array (
    0 => 1,
    1 => 2,
  ),
))
{"Type":"sequence<long>","Value":[1,2]}
{"Type":"sequence<long>","Value":[1,2]} {"Type":"sequence<long>","Value":[1,2]}
TessarinAny the same
-- any holding a union
object(TessarinAny)#%d (2) {
  ["Type"]=>
  string(23) "IDL:Extended/Choice:1.0"
  ["Value"]=>
  object(TessarinUnion)#%d (4) {
    ["RepositoryId"]=>
    string(23) "IDL:Extended/Choice:1.0"
    ["Discriminator"]=>
    int(2)
    ["Member"]=>
    string(4) "text"
    ["Value"]=>
    string(3) "two"
  }
}
TessarinAny Object
(
    [Type] => IDL:Extended/Choice:1.0
    [Value] => TessarinUnion Object
        (
            [RepositoryId] => IDL:Extended/Choice:1.0
            [Discriminator] => 2
            [Member] => text
            [Value] => two
        )

)

\TessarinAny::__set_state(array(
   'Type' => 'IDL:Extended/Choice:1.0',
   'Value' => 
  \TessarinUnion::__set_state(array(
     'RepositoryId' => 'IDL:Extended/Choice:1.0',
     'Discriminator' => 2,
     'Member' => 'text',
     'Value' => 'two',
  )),
))
{"Type":"IDL:Extended\/Choice:1.0","Value":{"RepositoryId":"IDL:Extended\/Choice:1.0","Discriminator":2,"Member":"text","Value":"two"}}
{"Type":"IDL:Extended\/Choice:1.0","Value":{"RepositoryId":"IDL:Extended\/Choice:1.0","Discriminator":2,"Member":"text","Value":"two"}} {"Type":"IDL:Extended\/Choice:1.0","Value":{"RepositoryId":"IDL:Extended\/Choice:1.0","Discriminator":2,"Member":"text","Value":"two"}}
TessarinAny the same
string(4) "23:5"
