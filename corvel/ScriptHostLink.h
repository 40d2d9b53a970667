// The window's link to the script engine: TScriptHost of scripting/ behind TEngineLink.
#pragma once
#include <memory>
#include <string>

#include "corvel/EngineLink.h"

namespace corvel {

// Creates the engine for the scripts folder; raises the engine's error when it cannot be created.
std::unique_ptr<TEngineLink> CreateScriptHostLink(const std::wstring& scriptsFolder);

}  // namespace corvel
