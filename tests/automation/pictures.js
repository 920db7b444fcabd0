// Saves the pictures and the HTML table of every message of a log file
// through the automation server into a folder: part<n>.bmp, values<n>.bmp
// and table<n>.htm (UTF-16); one "name=value" line per call. Then both
// saves to a folder that does not exist, which must come back.
var out = [];
function put(name, value) { out.push(name + "=" + value); }
function tryDo(name, f) {
  try { put(name, f()); } catch (e) { put(name, "error " + (e.number >>> 0).toString(16)); }
}

var log = new ActiveXObject("Z4Tool.Z4Log");
log.FileName = WScript.Arguments(0);
var folder = WScript.Arguments(1);
var fso = new ActiveXObject("Scripting.FileSystemObject");
var count = log.Count;
put("Count", count);
var values = -1;
for (var m = 0; m < count; ++m) {
  var msg = log.LogMsg(m);
  put("msg", m);
  var type = msg.Type;
  put("Type", type);
  if (type == 1 && values < 0) values = m;
  tryDo("part", function () { msg.SaveZ4PartBitmap(folder + "\\part" + m + ".bmp"); return "done"; });
  tryDo("values", function () { msg.SaveValuesBitmap(folder + "\\values" + m + ".bmp"); return "done"; });
  tryDo("table", function () {
    var html = msg.Z4PartAsHTMLTable;
    if (!html) return "none";
    var file = fso.CreateTextFile(folder + "\\table" + m + ".htm", true, true);
    file.Write(html);
    file.Close();
    return html.length;
  });
}
var first = log.LogMsg(values);
tryDo("unwritable.part", function () {
  first.SaveZ4PartBitmap(folder + "\\no such folder\\part.bmp");
  return "returned";
});
tryDo("unwritable.values", function () {
  first.SaveValuesBitmap(folder + "\\no such folder\\values.bmp");
  return "returned";
});
WScript.Echo(out.join("\n"));
