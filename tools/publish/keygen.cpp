// keygen: a new signing key pair, never written over an existing one.
#include "atomic_file.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "client_fs.h"
#include "commands.h"
#include "platform/files.h"
#include "signer.h"
#include "signing_key.h"

namespace vxo::publish {

Result<std::string> Execute(const HelpCommand&) { return std::string(Usage()); }

Result<std::string> Execute(const KeygenCommand& c) {
  const std::string pubPath = c.out + ".pub";
  for (const std::string& path : {c.out, pubPath}) {
    if (TypeAt(path, false, path)) return Fail(Errorf("keygen: %s already exists; it is left as it was", path));
  }
  auto seed = GenerateSeed();
  if (!seed) return Fail(Errorf("keygen: %w", seed.error()));
  auto pub = PublicKeyOf(*seed);
  if (!pub) return Fail(Errorf("keygen: %w", pub.error()));

  // A folder made here holds a private key: only its owner may look inside.
  if (auto r = platform::MkdirAll(filepath::Dir(c.out), platform::Permissions::OwnerOnly); !r) return Fail(Errorf("keygen: %w", r.error()));
  auto privFile = AtomicFile::Create(c.out, platform::Permissions::OwnerOnly);
  if (!privFile) return Fail(Errorf("keygen: %w", privFile.error()));
  auto pubFile = AtomicFile::Create(pubPath, platform::Permissions::Normal);
  if (!pubFile) return Fail(Errorf("keygen: %w", pubFile.error()));
  if (auto r = privFile->Write(PrivateKeyText(*seed)); !r) return Fail(Errorf("keygen: %w", r.error()));
  if (auto r = pubFile->Write(Hex(*pub) + "\n"); !r) return Fail(Errorf("keygen: %w", r.error()));
  if (auto r = privFile->Commit(Existing::Refuse); !r) return Fail(Errorf("keygen: %w", r.error()));
  if (auto r = pubFile->Commit(Existing::Refuse); !r) {
    (void)platform::Remove(c.out);  // a private key without its public half is of no use
    return Fail(Errorf("keygen: %w", r.error()));
  }
  return Hex(*pub) + "\n";
}

}  // namespace vxo::publish
