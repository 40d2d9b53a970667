// A sample script for Orbinet. Orbinet runs every file of the Scripts folder beside it, so copy
// the files of this folder there (only the scripts: a text file would be tried as a script too).
//
// Answers the assist command "ext EXTENSION": true (T) when Quandrel's current item has that
// extension, false (U) when not. Other commands are left to the other scripts. Every answer is
// written to the script's output (the Console tab).

var statuses = 0;

function onUpdate(vesp) {
    statuses++;
}

function FileName(path) {
    return path.substring(path.lastIndexOf("\\") + 1);
}

function onAssist(vesp) {
    var command = /^ext\s+(\S+)\s*$/i.exec(vesp.AssistCommand);
    if (command == null) return null;   // not ours: the next script is asked
    var name = FileName(vesp.NewFilename), dot = name.lastIndexOf(".");
    var extension = dot > 0 ? name.substring(dot + 1).toLowerCase() : "";
    WriteLine(vesp.AssistCommand + " on " + name + " after " + statuses + " statuses");
    return extension == command[1].toLowerCase();
}
