' Error conventions and dates through the automation server, seen from
' VBScript: one "name=value" line each.
Option Explicit
Dim logs, log, msg, out
out = ""
Sub Put(name, value)
  out = out & name & "=" & value & vbLf
End Sub

Set logs = CreateObject("Z4Tool.Z4Logs")
logs.Folder = WScript.Arguments(0)
On Error Resume Next
Set log = logs.Log(-1)
Put "Log(-1)", Hex(Err.Number)
Err.Clear
Set log = logs.Log(logs.Count)
Put "Log(Count)", Hex(Err.Number)
Err.Clear
Set log = CreateObject("Z4Tool.Z4Log")
Dim x
x = log.Count
Put "unloaded.Count", Hex(Err.Number)
Err.Clear
log.FileName = WScript.Arguments(1)
Put "open", Hex(Err.Number)
Put "Date", CDbl(log.Date)
Set msg = log.LogMsg(0)
Put "msg.Date", CDbl(msg.Date)
Err.Clear
Set msg = log.LogMsg(log.Count)
Put "LogMsg(Count)", Hex(Err.Number)
Err.Clear
log.FileName = WScript.Arguments(0) & "\no such file.log"
Put "missing.open", Hex(Err.Number)
Err.Clear
x = log.Count
Put "missing.Count", Hex(Err.Number)
Err.Clear
Dim empty_
Set empty_ = CreateObject("Z4Tool.Z4LogValue")
Put "value.CoolingWaterOk", empty_.CoolingWaterOk
Put "value.Err", Hex(Err.Number)
WScript.Echo out

' The server list's error information, as a script sees it.
Dim servers, info
Set servers = CreateObject("Z4Tool.Z4SvrList")
Err.Clear
out = ""
Put "nServers", servers.nServers
Set info = servers.SvrInfo(0)
Put "SvrInfo(0)", Hex(Err.Number)
Put "SvrInfo(0).Description", Err.Description
Put "SvrInfo(0).Source", Err.Source
WScript.Echo out
