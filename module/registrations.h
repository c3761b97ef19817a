// Class registrations that module start-up makes. Each is defined by the
// folder of its native class; start-up calls one only when that folder is
// part of the build (TESSARIN_HAVE_BRIDGE, TESSARIN_HAVE_CONVERT).
#pragma once

// TessarinObject with its alias VavedObject (bridge/).
void registerTessarinObjectClass();
// TessarinStruct with its alias VavedStruct (convert/).
void registerTessarinStructClass();
// TessarinUnion and TessarinAny (convert/), with tessarin.ExtendedTypes on.
void registerExtendedTypeClasses();
