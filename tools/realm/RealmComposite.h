// tools/realm/RealmComposite.h: the realm's character pieces (tools/composite): the composite
// data file (archive file 13290), which the client reads once before its UI starts, and the
// geometry and texture files its records name, which character select assembles its characters
// from as it opens: all are start-up files. The skeletons list the characters' footsteps under
// their sound ids, as the professions' models do, since a player dressed in its appearance walks
// on its pieces' skeleton. Any thread; the content is made on the first call and the same on
// every run.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

class CFcServer;

// The files that come with the start-up files: the composite data file, then the pieces' files.
std::vector<uint32_t> RealmCompositeStartupFileIds();
// Serves both under their own ids and lists them in the dependency table (entries {id, id, 0}),
// adding their ids to known.
void RealmAddComposite(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known);
