// What the panes of the main window share: making their child controls, list view columns and
// rows.
#pragma once
#include <windows.h>

#include <string>

namespace corvel {

// A visible child of parent; placed by the form's layout, its font set by the form.
HWND CreateChild(HWND parent, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int id);

void AddColumn(HWND list, int index, const wchar_t* caption, int width);

// Appends a row of two columns to a report view; returns its index.
int AddRow(HWND list, const std::wstring& key, const std::wstring& value);

}  // namespace corvel
