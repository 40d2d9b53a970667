// Resource identifiers of Corveltray.
#pragma once

#define IDI_MAINICON 1
