// Resource identifiers shared by corlix.rc and the code (plain #define: windres reads it).
#pragma once

#define VANTREL_IDI_PROGRAM_ICON 101
