<?php
// One struct made: a script's first use of the repository. With "none" as
// argument nothing of Tessarin is used.
if (($argv[1] ?? "") !== "none") {
    $pair = new TessarinStruct("IDL:Demo/Pair:1.0");
}
