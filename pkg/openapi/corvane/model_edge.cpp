/*
 * Maps an edge to its JSON keys, with owner, client_secret and secrets bound as optional to match
 * their std::optional members and the other six bound as required.
 */
#include "pkg/openapi/corvane/model_edge.h"

#include "pkg/openapi/corvane/model_codec.h"

namespace vantrel::openapi {

using codec::Optional;
using codec::Required;

OPENAPI_DEFINE_MODEL(Edge, Required("uuid", &Edge::Uuid), Required("name", &Edge::Name),
                     Required("nickname", &Edge::Nickname), Required("description", &Edge::Description),
                     Optional("owner", &Edge::Owner), Optional("client_secret", &Edge::ClientSecret),
                     Optional("secrets", &Edge::Secrets), Required("created_at", &Edge::CreatedAt),
                     Required("updated_at", &Edge::UpdatedAt))

}  // namespace vantrel::openapi
