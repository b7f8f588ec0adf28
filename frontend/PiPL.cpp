// Places the PiPL in the module file. Windows keeps it as a resource; ELF has no resources, so it
// lives in its own section, named after the resource type and id, where a host can find it.
#include "PiPL.h"

__attribute__((used, section("PIPL_16000"))) constexpr pipl::Resource kPiPLResource =
    pipl::kResource;
