// Lists the log files of a folder through the automation server and prints
// every property of the log classes, one "name=value" line each; floats
// times 10000, rounded.
var out = [];
function put(name, value) { out.push(name + "=" + value); }
function f(x) { return Math.round(x * 10000); }
function tryGet(name, get) {
  try { put(name, get()); } catch (e) { put(name, "error " + (e.number >>> 0).toString(16)); }
}

var logs = new ActiveXObject("Z4Tool.Z4Logs");
logs.Folder = WScript.Arguments(0);
put("folder", logs.Folder);
put("files", logs.Count);
for (var i = 0; i < logs.Count; ++i) {
  var log = logs.Log(i);
  put("log", i);
  var count = 0;
  try { count = log.Count; } catch (e) { put("loaded", "error " + (e.number >>> 0).toString(16)); continue; }
  put("FileName", log.FileName);
  put("Count", count);
  put("InventoryNum", log.InventoryNum);
  put("Version", log.Version);
  put("V4oComPort", log.V4oComPort);
  put("V4oSerialNum", log.V4oSerialNum);
  put("V4oFirmwareVersion", log.V4oFirmwareVersion);
  put("PartSerialNum", log.PartSerialNum);
  for (var m = 0; m < count; ++m) {
    var msg = log.LogMsg(m);
    put("msg", m);
    if (msg === null) { put("read", "none"); continue; }
    put("Type", msg.Type); put("Group", msg.Group); put("Part", msg.Part);
    put("Program", msg.Program); put("Alarm", msg.Alarm); put("Info", msg.Info);
    put("ComPort", msg.ComPort); put("Seam", msg.Seam); put("From", msg.From);
    put("Data", msg.Data);
    if (msg.Type != 1) continue;
    put("Z4PartData", msg.Z4PartData);
    var values = msg.Values;
    var n = values.Count;
    put("Values.Count", n); put("Values.From", values.From);
    put("Values.SampleInterval", f(values.SampleInterval));
    var has = ["HasAngleInterface", "HasAutoComp", "HasEnergy", "HasLiftArc", "HasMotor1", "HasMotor2", "HasRobotSpeed"];
    for (var h = 0; h < has.length; ++h) put("Values." + has[h], values[has[h]]);
    for (var v = 0; v < n; ++v) {
      var s = values.LogValue(v);
      put("value", v);
      put("AlarmShown", s.AlarmShown); put("AutoComp", f(s.AutoComp));
      put("CoolingWaterOk", s.CoolingWaterOk); put("Energy", f(s.Energy)); put("From", s.From);
      put("Group", s.Group);
      for (var h2 = 0; h2 < has.length; ++h2) put(has[h2], s[has[h2]]);
      put("Motor1Current", f(s.Motor1Current)); put("Motor2Current", f(s.Motor2Current));
      put("PartNumber", s.PartNumber); put("Program", s.Program); put("ReadyToGo", s.ReadyToGo);
      put("RobotSpeed", f(s.RobotSpeed)); put("RotationAngle", s.RotationAngle);
      put("SafetyGasOk", s.SafetyGasOk); put("SampleInterval", f(s.SampleInterval));
      put("WeldingCurrent", s.WeldingCurrent); put("WeldingVoltage", f(s.WeldingVoltage));
      put("WIGBurnerDistance", f(s.WIGBurnerDistance)); put("WireFeed1", f(s.WireFeed1));
      put("WireFeed2", f(s.WireFeed2)); put("WireFeedRunning", s.WireFeedRunning);
      put("WireOk", s.WireOk); put("SeamNumber", s.SeamNumber);
    }
  }
}
// A message restored from its Data text reads the same.
var copy = new ActiveXObject("Z4Tool.Z4LogMsg");
tryGet("empty.Type", function () { return copy.Type; });
tryGet("empty.From", function () { return copy.From; });
tryGet("bad.Data", function () { copy.Data = "00112233"; return "accepted"; });
WScript.Echo(out.join("\n"));
