' A sample script for Orbinet (see ext.js on where it goes).
'
' Answers the assist command "isreadonly": true (T) when Quandrel's current item is a read-only
' file, false (U) when it is not or is no file at all.

Function onAssist(vesp)
    onAssist = Null   ' not ours: the next script is asked
    If LCase(Trim(vesp.AssistCommand)) <> "isreadonly" Then Exit Function
    onAssist = False
    Dim fso
    Set fso = CreateObject("Scripting.FileSystemObject")
    If fso.FileExists(vesp.NewFilename) Then
        If File.Attributes And 1 Then onAssist = True
    End If
End Function
