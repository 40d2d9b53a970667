// Answers the command word "ext": "ext txt" is true (t) when the current item has the
// extension txt, false (u) when not. Writes a line for every answer to its output.
Script.Name = "Extension test";
Script.RegisterCommand("ext");

var statuses = 0;

function onUpdate(vesp) {
    statuses++;
}

function onAssist(line) {
    var wanted = line.replace(/^ext\s*/i, "").toLowerCase();
    var extension = FileExtension(vesp.NewFilename).toLowerCase();
    WriteLine(line + " on " + FileName(vesp.NewFilename) + " after " + statuses + " statuses");
    return extension == wanted ? 0 : 1;
}
