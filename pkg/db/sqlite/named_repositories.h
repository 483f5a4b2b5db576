// The store's repositories and executer as the store hands them out: each
// error they return names the store's file, "<error> (in <path>)", so that
// in a run over several exports the user can tell which file failed. The
// error itself stays the cause, so its kind is still recognised.
#pragma once

#include <filesystem>
#include <memory>

#include "pkg/model/repository.h"

namespace vantrel::sqlite {

std::shared_ptr<model::MeasurementRepository> NamingFile(std::shared_ptr<model::MeasurementRepository> repo,
                                                         std::filesystem::path path);
std::shared_ptr<model::BaseTimeRepository> NamingFile(std::shared_ptr<model::BaseTimeRepository> repo,
                                                      std::filesystem::path path);
std::shared_ptr<model::SequenceRepository> NamingFile(std::shared_ptr<model::SequenceRepository> repo,
                                                      std::filesystem::path path);
std::shared_ptr<model::ChunkRepository> NamingFile(std::shared_ptr<model::ChunkRepository> repo,
                                                   std::filesystem::path path);
std::shared_ptr<model::Executer> NamingFile(std::shared_ptr<model::Executer> executer, std::filesystem::path path);

}  // namespace vantrel::sqlite
