// The window's link to the script engine: TScriptHost of scripting/ behind TEngineLink.
#pragma once
#include <memory>
#include <string>

#include "base/Automation.h"
#include "base/HostSettings.h"
#include "base/LogFile.h"
#include "corvel/EngineLink.h"

namespace corvel {

// Creates the engine for the scripts folder, with the status component of the ProgID
// "VespCom.Yarv" unless one is given; raises the engine's error when it cannot be created. With
// settings, the scripts' switches are read after every load and written when the user switches one.
std::unique_ptr<TEngineLink> CreateScriptHostLink(const std::wstring& scriptsFolder,
                                                  base::Dispatch statusComponent = {},
                                                  std::shared_ptr<const base::HostSettings> settings = nullptr,
                                                  std::shared_ptr<base::LogFile> logFile = nullptr);

}  // namespace corvel
