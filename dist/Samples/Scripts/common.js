// A library: it defines no handler, so its functions are global names in every script
// whose file name sorts after "common.js" (and common_JScript names the library itself).

function FileName(path) {
    return path.substring(path.lastIndexOf("\\") + 1);
}

function FileExtension(path) {
    var name = FileName(path), dot = name.lastIndexOf(".");
    return dot > 0 ? name.substring(dot + 1) : "";
}
