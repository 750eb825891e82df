# A drag source for the end-to-end test: a label that offers one file for
# an XDND drag, the way a file manager does.
#   wish dragsource.tcl <tkdnd folder> <file path> <x> <y>
# Prints "ready" once the label is on screen and "dragend <action>" after
# each drag.
lassign $argv tkdnddir path x y
lappend auto_path $tkdnddir
package require tkdnd

# File managers send percent-encoded file URIs; tkdnd's receiving side
# decodes them, so blanks in the path survive the transfer.
proc fileuri {path} {
    set encoded ""
    foreach byte [split [encoding convertto utf-8 $path] ""] {
        if {[regexp {^[-A-Za-z0-9._~/]$} $byte]} {
            append encoded $byte
        } else {
            append encoded [format %%%02X [scan $byte %c]]
        }
    }
    return file://$encoded
}
set uri [fileuri $path]

wm title . "zarvel drag source"
wm geometry . +$x+$y
label .w -text "drag me" -width 16 -height 4 -background yellow
pack .w
tkdnd::drag_source register .w DND_Files
bind .w <<DragInitCmd>> {list copy DND_Files [list $::uri]}
bind .w <<DragEndCmd>> {puts "dragend %A"; flush stdout}

tkwait visibility .w
update
puts ready
flush stdout
