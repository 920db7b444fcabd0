// The live log object's methods from JScript: whether a port's machine can
// log, Start and Stop, the server list. One "name=value" line each.
//   cscript livelog.js COM-WITH-MACHINE COM-WITHOUT
// (Wine's JScript calls a getter as a method when its result is dropped:
// every result is assigned.)
var machine = parseInt(WScript.Arguments(0), 10);
var empty = parseInt(WScript.Arguments(1), 10);
var live = new ActiveXObject("Z4Tool.Z4LiveLog");
function put(name, value) { WScript.Echo(name + "=" + value); }
function attempt(name, call) {
  try { var r = call(); put(name, r === undefined ? "returned" : r); }
  catch (e) { put(name, "error " + (e.number >>> 0).toString(16)); }
}
attempt("IsLogable(machine)", function () { var r = live.IsLogable("127.0.0.1", 5551, machine); return r; });
attempt("IsLogable(localhost)", function () { var r = live.IsLogable("localhost", 5551, machine); return r; });
attempt("IsLogable(empty)", function () { var r = live.IsLogable("127.0.0.1", 5551, empty); return r; });
attempt("IsLogable(unknown)", function () { var r = live.IsLogable("no-such-host.invalid", 5551, machine); return r; });
attempt("Stop(never started)", function () { live.Stop(); });
attempt("Start(unknown)", function () { live.Start("no-such-host.invalid", 5551, machine); });
attempt("Start", function () { live.Start("127.0.0.1", 5551, machine); });
attempt("Stop", function () { live.Stop(); });
attempt("SvrList.nServers", function () { var l = live.SvrList; var n = l.nServers; return n; });
