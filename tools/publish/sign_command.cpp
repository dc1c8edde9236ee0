// sign: detached signatures for documents made some other way.
#include <vector>

#include "platform/files.h"
#include "atomic_file.h"
#include "base/fmt.h"
#include "commands.h"
#include "signing_key.h"

namespace vxo::publish {

Result<std::string> Execute(const SignCommand& c) {
  auto key = LoadSigningKey(c.key);
  if (!key) return Fail(key);
  // Every document is read and signed before the first signature file appears.
  std::vector<AtomicFile> signatures;
  for (const std::string& path : c.files) {
    auto document = platform::ReadFile(path);
    if (!document) return Fail(Errorf("sign: %w", document.error()));
    auto text = SignatureText(*key, *document);
    if (!text) return Fail(text);
    auto file = AtomicFile::Create(path + ".sig");
    if (!file) return Fail(Errorf("sign: %w", file.error()));
    if (auto r = file->Write(*text); !r) return Fail(Errorf("sign: %w", r.error()));
    signatures.push_back(std::move(*file));
  }
  std::string report;
  for (AtomicFile& file : signatures) {
    if (auto r = file.Commit(); !r) return Fail(Errorf("sign: %w", r.error()));
    report += "wrote " + file.path() + "\n";
  }
  return report;
}

}  // namespace vxo::publish
