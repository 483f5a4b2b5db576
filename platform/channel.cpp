/*
 * Defines the sentinel for closed channels, which Is matches by identity.
 */
#include "platform/channel.h"

namespace vantrel {

const Error kErrChannelClosed = Error::New("channel closed");

}  // namespace vantrel
