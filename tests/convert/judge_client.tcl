# A Combat client of a served Extended::Judge: argv is the type file that
# idl2tcl --ir made from the repository, then the IOR file. One line per
# call, a refusal with its members.
package require combat

set argv [eval corba::init $argv]
lassign $argv typeFile iorFile
source $typeFile
set f [open $iorFile]
set obj [corba::string_to_object [string trim [read $f]]]
close $f

puts "twice [$obj twice 21]"
if {[catch {$obj reject 600 {x 3 y 4}} error]} {
    lassign $error id members
    array set m $members
    array set w $m(where)
    puts "reject $id reason=$m(reason) code=$m(code) where=$w(x),$w(y) t=$m(t)"
} else {
    puts "reject accepted"
}
corba::release $obj
