// The library the window loads when it starts publishing: mqtt::Publisher
// behind the narrow boundary of PublishChannel.h.
#include "PublishChannel.h"

#include "Publisher.h"

#include <memory>

namespace {

// Adapts the one Publisher it owns to PublishChannel. publishValue's skip flag and publishEvent's
// drop count are discarded here, but the drops can still be read through eventsDropped().
class MqttChannel final : public PublishChannel {
public:
    explicit MqttChannel(const mqtt::PublisherSettings &s) : publisher(s) {}

    void publishValue(const QByteArray &payload) override { publisher.publishValue(payload); }
    void publishEvent(const std::string &topic, const QByteArray &payload) override
    {
        publisher.publishEvent(mqtt::Event{topic, payload});
    }
    bool connected() const override { return publisher.connected(); }
    std::uint64_t eventsDropped() const override { return publisher.eventsDropped(); }
    std::string problem() const override { return publisher.problem(); }

    mqtt::Publisher publisher;
};

} // namespace

// Returns null with the parser's reason when the address does not parse. Otherwise it returns a
// channel that the caller owns. A user named in the address wins over settings.user. Every
// PublisherSettings field not set below keeps its default.
extern "C" Q_DECL_EXPORT PublishChannel *qz5801OpenPublishChannel(const ChannelSettings &settings,
                                                                  std::function<void(bool)> listener,
                                                                  QString &problem)
{
    std::string why;
    std::optional<mqtt::BrokerAddress> address = mqtt::parseBrokerAddress(settings.broker, why);
    if (!address) {
        problem = QString::fromStdString(why);
        return nullptr;
    }
    if (address->user.empty())
        address->user = settings.user;
    mqtt::PublisherSettings s;
    s.broker = *address;
    s.password = settings.password;
    s.prefix = settings.prefix;
    s.caFile = settings.caFile;
    s.serial = settings.serial;
    auto channel = std::make_unique<MqttChannel>(s);
    // The listener is set before start(), because the thread that start() launches may report a
    // change at once. start() returns without waiting, so the window is never blocked.
    channel->publisher.setConnectionListener(std::move(listener));
    channel->publisher.start();
    return channel.release();
}
