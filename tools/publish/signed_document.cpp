/*
 * Signs a document in memory, stages it and its signature as two atomic files, then commits them
 * in turn.
 */
#include "signed_document.h"

#include "atomic_file.h"

namespace vxo::publish {

Result<void> WriteSignedDocument(const std::string& path, std::string_view document, const SigningKey& key) {
  auto sig = SignatureText(key, document);
  if (!sig) return Fail(sig);
  auto doc = AtomicFile::Create(path);
  if (!doc) return Fail(doc);
  auto sigFile = AtomicFile::Create(path + ".sig");
  if (!sigFile) return Fail(sigFile);
  if (auto r = doc->Write(document); !r) return r;
  if (auto r = sigFile->Write(*sig); !r) return r;
  // A failure here returns before the signature's own commit.
  if (auto r = doc->Commit(); !r) return r;
  return sigFile->Commit();
}

}  // namespace vxo::publish
