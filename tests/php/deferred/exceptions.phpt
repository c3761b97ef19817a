--TEST--
With tessarin.Exceptions=1 a wait throws what the call would throw
--INI--
tessarin.Exceptions=1
--FILE--
<?php
require getenv("TESSARIN_DEFERRED_PHP_DIR") . "/sleeper.inc";
$s = sleeper();
$refused = tessarin_send($s, "refuse", 10);
$slow = tessarin_send($s, "sleep", 300);
foreach ([fn () => $refused->wait(), fn () => $slow->wait(5), fn () => tessarin_send($s, "nosuch")] as $wait) {
    try {
        $wait();
    } catch (TessarinUserException $e) {
        echo get_class($e), " ", $e->getRepositoryId(), " ", $e->reason, "\n";
    } catch (TessarinSystemException $e) {
        echo get_class($e), " ", $e->getName(), " ", $e->getCompleted() === TessarinSystemException::COMPLETED_MAYBE ? "maybe" : "?", "\n";
    } catch (TessarinException $e) {
        echo get_class($e), " ", $e->getMessage(), "\n";
    }
}
var_dump($slow->wait());
?>
--EXPECT--
TessarinUserException IDL:DeferredTest/Refused:1.0 not now
TessarinSystemException TIMEOUT maybe
TessarinException Could not find operation "nosuch"
int(300)
