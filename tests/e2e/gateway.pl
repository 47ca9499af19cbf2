#!/usr/bin/env perl
# A gateway in front of an account service that is down: it answers its own health check and
# every other request with "502 Bad Gateway" (an HTML page, as proxies send). Prints
# "listening on 127.0.0.1:PORT" once it listens on a free loopback port; SIGTERM stops it.
use strict;
use warnings;
use IO::Socket::INET;

$| = 1;
my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 16, ReuseAddr => 1)
    or die "gateway: cannot listen: $!\n";
print "listening on 127.0.0.1:" . $server->sockport() . "\n";
$SIG{TERM} = sub { exit 0 };
while (my $client = $server->accept()) {
    $client->autoflush(1);
    # One request per connection: the request line, the headers, then any body.
    my $line = <$client> // '';
    my $length = 0;
    while (my $header = <$client>) {
        last if $header =~ /^\r?\n$/;
        $length = $1 if $header =~ /^Content-Length:\s*(\d+)/i;
    }
    read($client, my $body, $length) if $length > 0 && $length < 1_000_000;
    if ($line =~ m{^GET /health }) {
        my $ok = '{"status":"ok"}';
        print $client "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " . length($ok)
            . "\r\nConnection: close\r\n\r\n$ok";
    } else {
        my $page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
        print $client "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: " . length($page)
            . "\r\nConnection: close\r\n\r\n$page";
    }
    close $client;
}
