' The live log object's methods from VBScript, with the error each call
' raised (0: none). One "name=value" line each.
'   cscript livelog.vbs COM-WITH-MACHINE COM-WITHOUT
Option Explicit
Dim live, machine, bare, r
machine = CInt(WScript.Arguments(0))
bare = CInt(WScript.Arguments(1))
Set live = CreateObject("Z4Tool.Z4LiveLog")
Sub Put(name, value)
  WScript.Echo name & "=" & value
End Sub
On Error Resume Next
r = live.IsLogable("127.0.0.1", 5551, machine)
Put "IsLogable(machine)", r & " err " & Hex(Err.Number)
Err.Clear
r = live.IsLogable("127.0.0.1", 5551, bare)
Put "IsLogable(empty)", r & " err " & Hex(Err.Number)
Err.Clear
live.Start "127.0.0.1", 5551, machine
Put "Start", "err " & Hex(Err.Number)
Err.Clear
live.Stop
Put "Stop", "err " & Hex(Err.Number)
Err.Clear
live.Stop
Put "Stop(again)", "err " & Hex(Err.Number)
