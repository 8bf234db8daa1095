/*
 * Builds resolver replies as JSON for one video, so that tests need only vary its identity, length
 * and manifest address. The shorter form derives a loopback manifest address from the id and hands
 * the rest to the longer one.
 */
#include "EngineReplies.h"

namespace orvane::testing {

json::Value hlsVideoReplyAt(const std::string& manifest, const QString& id, const QString& title,
                            double duration, const QString& channel) {
    // The manifest's address appears both as the format's own url and as its manifest_url, so the
    // two cannot disagree within a reply.
    return json::Value{{"id", id.toStdString()},
                       {"title", title.toStdString()},
                       {"channel", channel.toStdString()},
                       {"duration", duration},
                       {"extractor_key", "Youtube"},
                       {"formats", json::Value::array({{{"format_id", "hls-1"},
                                                        {"protocol", "m3u8_native"},
                                                        {"url", manifest},
                                                        {"manifest_url", manifest},
                                                        {"vcodec", "avc1.4d401f"},
                                                        {"acodec", "mp4a.40.2"}}})}};
}

json::Value hlsVideoReply(const QString& id, const QString& title, double duration,
                          const QString& channel) {
    // The id goes into the path as it stands, without escaping: an id of abc gives a manifest
    // called abc.m3u8.
    return hlsVideoReplyAt("http://127.0.0.1:9/" + id.toStdString() + ".m3u8?expire/4102444800", id,
                           title, duration, channel);
}

} // namespace orvane::testing
