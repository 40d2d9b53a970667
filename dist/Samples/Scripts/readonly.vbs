' Answers the command word "isreadonly": true (t) when the current item is a read-only file,
' false (u) otherwise. Alt-R on an item writes its name to the script's output.
Script.RegisterCommand "isreadonly"
Script.RegisterKey Asc("R"), True

Function onAssist(line)
    onAssist = 1
    If Not File Is Nothing Then
        If File.Attributes And 1 Then onAssist = 0
    End If
End Function

Sub onKeyPress(key, alt)
    WriteLine "Alt-" & Chr(key) & " on " & FileName(vesp.NewFilename)
End Sub
