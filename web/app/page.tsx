import { RouteLinks } from "@/components/route-links";
import { serviceAddresses } from "@/lib/config";

export default function StartPage() {
  return (
    <main>
      <h1>Tarvine</h1>
      <p>Your subscriptions, newsletters and podcasts in one reader. The reading screens are not built yet.</p>
      <RouteLinks />
      <footer>
        <small>Service: {serviceAddresses.apiBase}</small>
      </footer>
    </main>
  );
}
