# A Combat client of a served ServantTest::Worker: argv is the type file
# that idl2tcl --ir made from the repository, then the IOR file. One line
# per call, as the static-stub client prints them.
package require combat

set argv [eval corba::init $argv]
lassign $argv typeFile iorFile
source $typeFile
set f [open $iorFile]
set obj [corba::string_to_object [string trim [read $f]]]
close $f

set c 2.5
set r [$obj mix 5 b c]
puts "mix result=$r b=$b c=$c"
puts "describe [$obj describe combat]"
$obj touch 1
puts "touch ok"
if {[catch {$obj risky -3} error]} {
    puts "risky $error"
}
if {[catch {$obj level} error]} {
    puts "level [lindex $error 0]"
}
puts "risky result=[$obj risky 4]"
corba::release $obj
