// Every class of the type library created by its ProgID and one property of
// each read: one "ProgID property=value" line each, or the error number.
var names = ["Z4LogValue", "Z4LogValues", "Z4LogMsg", "Z4Log", "Z4Logs", "Z4SvrInfo", "Z4SvrList", "Z4LiveLog"];
var read = {
  Z4LogValue: function (o) { return o.CoolingWaterOk; },
  Z4LogValues: function (o) { return o.Count; },
  Z4LogMsg: function (o) { return o.Seam; },
  Z4Log: function (o) { return o.FileName; },
  Z4Logs: function (o) { return o.Count; },
  Z4SvrInfo: function (o) { return o.Port; },
  Z4SvrList: function (o) { return o.nServers; },
  Z4LiveLog: function (o) { return o.IsLogable("", 5551, 1); }
};
var out = "";
for (var i = 0; i < names.length; ++i) {
  var id = "Z4Tool." + names[i], o;
  try {
    o = new ActiveXObject(id);
  } catch (e) {
    out += id + " create err=" + (e.number >>> 0).toString(16).toUpperCase() + "\n";
    continue;
  }
  try {
    out += id + " property=" + read[names[i]](o) + "\n";
  } catch (e) {
    out += id + " property err=" + (e.number >>> 0).toString(16).toUpperCase() + " " + e.description + "\n";
  }
}
WScript.Echo(out);
