' Every class of the type library created by its ProgID (both forms) and
' one property of each read: one "ProgID property=value err=hex" line each.
Option Explicit
Dim names, name, suffix, o, v, out
names = Array("Z4LogValue", "Z4LogValues", "Z4LogMsg", "Z4Log", "Z4Logs", "Z4SvrInfo", "Z4SvrList", "Z4LiveLog")
out = ""
On Error Resume Next
For Each name In names
  For Each suffix In Array("", ".1")
    Err.Clear
    Set o = Nothing
    Set o = CreateObject("Z4Tool." & name & suffix)
    If Err.Number <> 0 Then
      out = out & "Z4Tool." & name & suffix & " create err=" & Hex(Err.Number) & vbLf
    Else
      v = Empty
      Select Case name
        Case "Z4LogValue": v = o.CoolingWaterOk
        Case "Z4LogValues": v = o.Count
        Case "Z4LogMsg": v = o.Seam
        Case "Z4Log": v = o.Count
        Case "Z4Logs": v = o.Count
        Case "Z4SvrInfo": v = o.Port
        Case "Z4SvrList": v = o.nServers
        Case "Z4LiveLog": v = o.IsLogable("", 5551, 1)
      End Select
      out = out & "Z4Tool." & name & suffix & " property=" & v & " err=" & Hex(Err.Number) & " source=" & Err.Source & vbLf
    End If
  Next
Next
WScript.Echo out
