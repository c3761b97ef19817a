# A Combat client: argv is the type file that idl2tcl --ir made from the
# repository, the IOR file, then one Tcl list per call (the operation or
# attribute and its arguments). One line per call: "CALL: result R" ("CALL:
# ok" when R is empty), or
# "CALL: ID COMPLETION" for a system exception.
package require combat

set argv [eval corba::init $argv]
set calls [lassign $argv typeFile iorFile]
source $typeFile
set f [open $iorFile]
set obj [corba::string_to_object [string trim [read $f]]]
close $f

foreach call $calls {
    if {[catch {$obj {*}$call} result]} {
        lassign $result id members
        if {[dict exists $members completion_status]} {
            puts "$call: $id [dict get $members completion_status]"
        } else {
            puts "$call: $result"
        }
    } elseif {$result eq ""} {
        puts "$call: ok"
    } else {
        puts "$call: result $result"
    }
}
corba::release $obj
